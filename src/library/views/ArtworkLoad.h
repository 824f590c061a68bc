#pragma once

#include "platform/foundation/BackgroundTaskRunner.h"
#include "platform/foundation/Clock.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace kestovane {

// The thumbnail of one artwork cell: served at once from the shared thumbnail cache, otherwise
// decoded on a worker after a 45 ms wait, so rows that scroll past cost nothing. A result is shown
// only while its load key is still the cell's, so a reused cell never shows an older song's
// picture; a finished decode is cached either way. Main thread only.
class ArtworkLoad : public QObject {
    Q_OBJECT
public:
    static constexpr double kDecodeDelay = 0.045;
    static constexpr int kCacheEntryLimit = 500;
    static constexpr qint64 kCacheCostLimit = 64 * 1024 * 1024;

    explicit ArtworkLoad(std::shared_ptr<BackgroundTaskRunner> runner = BackgroundTaskRunner::threadPool(),
        QObject* parent = nullptr);
    ~ArtworkLoad() override;

    // Starts the load of these sources; the same load key as the running load changes nothing.
    void setSource(const std::optional<QByteArray>& albumArt, const std::optional<QString>& albumArtPath,
        const std::optional<QString>& cacheKey);

    const std::optional<QImage>& image() const { return m_image; }
    const std::optional<QString>& activeCacheKey() const { return m_activeCacheKey; }

    // The process-wide thumbnail cache (500 entries, 64 MiB of estimated cost).
    static std::optional<QImage> cachedThumbnail(const QString& key);
    static void storeThumbnail(const QString& key, const QImage& image);
    static void clearThumbnailCache();

signals:
    void imageChanged();

private:
    void setImage(std::optional<QImage> image);
    void decode(const QString& key);

    std::shared_ptr<BackgroundTaskRunner> m_runner;
    Clock& m_clock;
    std::optional<QByteArray> m_albumArt;
    std::optional<QString> m_albumArtPath;
    std::optional<QString> m_activeCacheKey;
    std::optional<QImage> m_image;
    TimerId m_wait = kNoTimer;
};

} // namespace kestovane
