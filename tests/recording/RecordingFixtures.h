/*
 * Supplies the recording tests with tone files, a stored destination folder, encoder steps with or
 * without lame, and a listing of what an export left behind. The tone goes through CafWriter, so
 * its rate follows the writer's constant. The helpers keep no state of their own;
 * storeRecordingFolder changes the standard user defaults.
 */
#pragma once

#include "platform/audio/CafWriter.h"
#include "platform/foundation/Bookmarks.h"
#include "platform/foundation/UserDefaults.h"
#include "recording/RecordingService.h"
#include "streaming/LameManager.h"

#include <QDir>
#include <QFile>
#include <QUrl>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

namespace kestovane::test {

// Writes a recording as the recorder does: 44.1 kHz stereo float CAF, a sine on both channels.
inline bool writeToneCaf(const QString& path, double seconds, double frequency = 440.0, double amplitude = 0.3)
{
    CafWriter writer;
    if (!writer.open(path)) {
        return false;
    }
    const int frames = int(std::lround(seconds * CafWriter::kSampleRate));
    std::vector<float> samples(std::size_t(frames) * 2);
    for (int n = 0; n < frames; ++n) {
        const float value = float(amplitude * std::sin(2.0 * std::numbers::pi * frequency * n / CafWriter::kSampleRate));
        samples[2 * std::size_t(n)] = value;
        samples[2 * std::size_t(n) + 1] = value;
    }
    // With no frames the write is skipped but the file is still closed, which gives a valid empty
    // recording.
    return (frames == 0 || writer.writeInterleaved(samples.data(), frames)) && writer.close();
}

inline void storeRecordingFolder(const QString& folder)
{
    UserDefaults::standard().setData(RecordingService::kFolderKey, *Bookmarks::create(QUrl::fromLocalFile(folder)));
}

// The installed `lame`, found the way the encoder manager finds it.
inline std::optional<QString> installedLame()
{
    return LameManager::locateExecutable(LameManager::kCandidates);
}

// The lookup finds nothing, so an export with these steps goes on to M4A even where lame is
// installed.
inline RecordingExport::Steps stepsWithoutLame()
{
    return RecordingExport::standardSteps([] { return std::optional<QString>(); });
}

// Sub-folders and hidden files are left out, and the order is by name.
inline QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

} // namespace kestovane::test
