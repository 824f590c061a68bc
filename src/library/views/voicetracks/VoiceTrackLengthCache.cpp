/*
 * Answers length lookups from a table keyed by file path and measures files in the background. A
 * lookup compares the file's current size and modification time with the entry and starts a
 * measurement when they differ.
 */
#include "library/views/voicetracks/VoiceTrackLengthCache.h"

#include <QFileInfo>
#include <QPointer>

namespace kestovane {

VoiceTrackLengthCache::VoiceTrackLengthCache(Reader reader, std::shared_ptr<BackgroundTaskRunner> runner, QObject* parent)
    : QObject(parent)
    , m_reader(std::move(reader))
    , m_runner(std::move(runner))
{
}

std::optional<double> VoiceTrackLengthCache::length(const QUrl& url)
{
    if (!url.isLocalFile()) {
        return std::nullopt;
    }
    const QString path = url.toLocalFile();
    const QFileInfo info(path);
    if (!info.isFile()) {
        // With the entry gone, a measurement still running for this path finds nothing to fill in,
        // and a file that returns is measured afresh.
        m_entries.remove(path);
        return std::nullopt;
    }
    const Version version{info.size(), info.lastModified()};
    const auto found = m_entries.constFind(path);
    if (found != m_entries.constEnd() && found->version == version) {
        return found->seconds;
    }
    // Stored before the task starts, so further lookups of this version find it and start no
    // second measurement.
    m_entries.insert(path, Entry{version, std::nullopt});
    QPointer<VoiceTrackLengthCache> self(this);
    // The worker part uses copies only; the cache is touched in the continuation, after `self` is
    // checked.
    m_runner->start([reader = m_reader, url, path, version, self]() -> BackgroundTaskRunner::Continuation {
        const AudioFileDuration measured = reader(url);
        std::optional<double> seconds;
        if (measured.ok() && measured.seconds > 0) {
            seconds = measured.seconds;
        }
        return [self, path, version, seconds] {
            if (!self) {
                return;
            }
            const auto entry = self->m_entries.find(path);
            // A newer version of the file is being measured: this answer is for the old one.
            if (entry == self->m_entries.end() || entry->version != version) {
                return;
            }
            entry->seconds = seconds;
            emit self->lengthLanded();
        };
    });
    return std::nullopt;
}

} // namespace kestovane
