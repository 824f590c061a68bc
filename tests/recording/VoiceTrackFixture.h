/*
 * Lays out voice-track libraries on disk and reads them back, for tests that start a manager on
 * them. A test builds item and category objects, changes or removes keys, and writes them with
 * writeLibrary before it constructs a manager, because the manager loads the file as it is
 * constructed. Afterwards storedLibrary shows what the manager saved. Real audio comes from
 * writeTake; the files made by itemObject only have to exist.
 */
#pragma once

#include "platform/audio/CafWriter.h"
#include "platform/foundation/JsonConventions.h"
#include "recording/VoiceTrackManager.h"
#include "TestFiles.h"
#include "TestHome.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <cmath>
#include <memory>
#include <vector>

namespace kestovane::test {

// Writes a take: a quiet 440 Hz tone of `seconds` at 44.1 kHz stereo, as the microphone records.
inline void writeTake(const QString& path, double seconds)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    CafWriter writer;
    // An ASSERT in a helper ends the helper, not the test that called it.
    ASSERT_TRUE(writer.open(path)) << writer.errorText().toStdString();
    const auto frames = static_cast<std::int64_t>(std::llround(seconds * CafWriter::kSampleRate));
    std::vector<float> block(2 * 4096);
    // One second is 44100 frames: ten blocks of 4096 and a last one of 3140. The phase is taken
    // from done + i, so the tone runs on without a jump between blocks.
    for (std::int64_t done = 0; done < frames;) {
        const int count = static_cast<int>(std::min<std::int64_t>(4096, frames - done));
        for (int i = 0; i < count; ++i) {
            const float value = 0.25f * float(std::sin(2 * M_PI * 440.0 * double(done + i) / CafWriter::kSampleRate));
            block[2 * i] = value;
            block[2 * i + 1] = value;
        }
        ASSERT_TRUE(writer.writeInterleaved(block.data(), count));
        done += count;
    }
    ASSERT_TRUE(writer.close());
}

// A temporary home with the voice-track folder, and helpers to lay out its files.
class VoiceTrackTest : public KestovaneTest {
public:
    QString baseDir() const { return VoiceTrackManager::defaultBaseDirectory(); }
    QString libraryFile() const { return QDir(baseDir()).filePath(QStringLiteral("voiceTracks.json")); }
    QString clipsDir() const { return QDir(baseDir()).filePath(QStringLiteral("PlayoutClips")); }

    std::unique_ptr<VoiceTrackManager> makeManager() { return std::make_unique<VoiceTrackManager>(); }

    // A stored item object whose take file exists (unless `withFile` is false).
    QJsonObject itemObject(const QString& title, bool withFile = true, double seconds = 1.0)
    {
        const QString fileName = QStringLiteral("vt-") + uuidText(QUuid::createUuid()) + QStringLiteral(".caf");
        if (withFile) {
            // The content is plain text, not audio. That is enough for loading, but such a take
            // cannot be decoded.
            putFile(QDir(baseDir()).filePath(fileName), "take");
        }
        // The record's id differs from the one in its file name. createdAt counts from the start
        // of 2001.
        return QJsonObject{{"id", uuidText(QUuid::createUuid())}, {"title", title}, {"fileName", fileName},
            {"createdAt", 100.0}, {"durationSeconds", seconds}, {"trimStartSeconds", 0.0}, {"trimEndSeconds", 0.0}};
    }

    static QJsonObject categoryObject(const QString& name)
    {
        return QJsonObject{{"id", uuidText(QUuid::createUuid())}, {"name", name}, {"colorHex", "#FF0000"},
            {"iconSymbol", "mic.fill"}};
    }

    void writeLibrary(const QJsonDocument& document) { putFile(libraryFile(), document.toJson(QJsonDocument::Compact)); }

    // Read from disk on each call. A file in the bare array form gives an empty object here,
    // because its root is not an object.
    QJsonObject storedLibrary() const { return QJsonDocument::fromJson(contentsOf(libraryFile())).object(); }

    // A source take in the temporary home, outside the library.
    QString sourceTake(const QString& name, double seconds = 1.0)
    {
        // The take lies outside the library folder, so adding it has to bring it into the library.
        const QString path = home.file(name);
        writeTake(path, seconds);
        return path;
    }
};

inline QStringList titlesOf(const QList<VoiceTrackItem>& items)
{
    QStringList titles;
    for (const VoiceTrackItem& item : items) {
        titles.append(item.title);
    }
    return titles;
}

} // namespace kestovane::test
