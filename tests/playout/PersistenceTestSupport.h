#pragma once

#include "AudioFixtures.h"
#include "TestFiles.h"
#include "TestHome.h"

#include "playout/PlayoutEngine.h"
#include "platform/foundation/WorkerThreadPool.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace kestovane::test {

inline int lineCount(const std::string& text)
{
    return int(std::count(text.begin(), text.end(), '\n'));
}

// Lets artwork reads finish and their results reach the engine, then lets the writes they cause
// finish.
inline void finishBackgroundWork(PlayoutEngine& engine)
{
    workerThreadPool().waitForDone();
    processEvents();
    engine.persistence().persistenceQueue().waitUntilIdle();
}

// A short silent MP3, with `cover` in an ID3v2 picture frame when given.
inline bool writeMp3(const QString& path, const QByteArray& cover = {})
{
    QStringList arguments{"-f", "lavfi", "-t", "0.1", "-i", "anullsrc=r=44100:cl=mono"};
    if (!cover.isEmpty()) {
        const QString coverPath = path + QStringLiteral(".png");
        putFile(coverPath, cover);
        arguments += QStringList{"-i", coverPath, "-map", "0:a", "-map", "1:v", "-c:v", "copy", "-disposition:v", "attached_pic"};
    }
    return runFfmpeg(arguments + QStringList{"-c:a", "libmp3lame", "-id3v2_version", "3", path});
}

} // namespace kestovane::test
