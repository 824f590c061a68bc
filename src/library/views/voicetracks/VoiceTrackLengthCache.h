#pragma once

#include "platform/audio/AudioFileDuration.h"
#include "platform/foundation/BackgroundTaskRunner.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace kestovane {

// The playing time of voice-track files, for cards that show a segue's total length. A file is
// measured once per version (its path, size and modification time) on a worker; until the answer
// lands a lookup gives none and the card shows its fallback. Lookups only read the file's
// directory entry. Main thread only.
class VoiceTrackLengthCache final : public QObject {
    Q_OBJECT
public:
    using Reader = std::function<AudioFileDuration(const QUrl& url)>;

    explicit VoiceTrackLengthCache(Reader reader = audioFileDuration,
        std::shared_ptr<BackgroundTaskRunner> runner = BackgroundTaskRunner::threadPool(), QObject* parent = nullptr);

    // Seconds of the file as it is now, when measured; a first lookup of a version starts its
    // measurement. None for a missing or unreadable file.
    std::optional<double> length(const QUrl& url);

signals:
    // A measurement finished; cards showing a fallback may now have the length.
    void lengthLanded();

private:
    struct Version {
        qint64 size = -1;
        QDateTime modified;
        bool operator==(const Version&) const = default;
    };
    struct Entry {
        Version version;
        std::optional<double> seconds; // none while measuring, or for an unreadable file
    };

    Reader m_reader;
    std::shared_ptr<BackgroundTaskRunner> m_runner;
    QHash<QString, Entry> m_entries;
};

} // namespace kestovane
