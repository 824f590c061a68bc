#include "playout/views/PlayoutArtworkCache.h"

#include "platform/foundation/BoundedFileRead.h"
#include "playout/PlayoutEngine.h"

#include <QCoreApplication>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace kestovane {

namespace {

bool sameBytes(const std::optional<QByteArray>& a, const std::optional<QByteArray>& b)
{
    if (a.has_value() != b.has_value()) {
        return false;
    }
    if (!a) {
        return true;
    }
    // Rows share their bytes with the log, so the same data is usually the same buffer.
    return (a->constData() == b->constData() && a->size() == b->size()) || *a == *b;
}

} // namespace

PlayoutArtworkCache::PlayoutArtworkCache(PlayoutEngine& engine, QObject* parent)
    : QObject(parent)
    , m_engine(engine)
{
    m_pool.setMaxThreadCount(2);
    m_pool.setThreadPriority(QThread::LowPriority);
    connect(&engine, &PlayoutEngine::rowsRemoved, this, &PlayoutArtworkCache::forgetRowsThatLeft);
    connect(&engine, &PlayoutEngine::rowsReset, this, &PlayoutArtworkCache::forgetRowsThatLeft);
}

PlayoutArtworkCache::~PlayoutArtworkCache()
{
    m_pool.waitForDone();
}

bool PlayoutArtworkCache::sameArtwork(const Entry& entry, const PlayoutItem& item, QSize tilePixels)
{
    return entry.tilePixels == tilePixels && entry.path == item.albumArtPath && sameBytes(entry.bytes, item.albumArt);
}

QImage PlayoutArtworkCache::artworkFor(const PlayoutItem& item, QSize tilePixels)
{
    auto found = m_entries.find(item.id);
    if (found != m_entries.end() && sameArtwork(*found, item, tilePixels)) {
        found->lastUse = ++m_uses;
        return found->image;
    }
    if (!item.albumArt && !item.albumArtPath) {
        m_entries.insert(item.id, Entry{std::nullopt, std::nullopt, tilePixels, QImage(), ++m_uses});
        return {};
    }
    const QImage last = found != m_entries.end() ? found->image : QImage();
    // Remember what is being loaded, so the next paint does not start the same load again.
    m_entries.insert(item.id, Entry{item.albumArt, item.albumArtPath, tilePixels, last, ++m_uses});
    forgetLeastRecentlyUsed();
    startLoad(item, tilePixels);
    return last;
}

void PlayoutArtworkCache::forgetLeastRecentlyUsed()
{
    while (m_entries.size() > kTileLimit) {
        auto oldest = m_entries.begin();
        for (auto entry = m_entries.begin(); entry != m_entries.end(); ++entry) {
            if (entry->lastUse < oldest->lastUse) {
                oldest = entry;
            }
        }
        m_entries.erase(oldest);
    }
}

void PlayoutArtworkCache::startLoad(const PlayoutItem& item, QSize tilePixels)
{
    Entry loading{item.albumArt, item.albumArtPath, tilePixels, QImage()};
    ++m_pendingResults;
    QPointer<PlayoutArtworkCache> self(this);
    const QUuid itemID = item.id;
    QThreadPool* pool = &m_pool;
    (void)QtConcurrent::run(pool, [self, itemID, loading]() mutable {
        loading.image = loadArtworkImage(loading.bytes, loading.path, loading.tilePixels);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, itemID, loading] {
                if (self) {
                    self->applyLoad(itemID, loading);
                }
            },
            Qt::QueuedConnection);
    });
}

void PlayoutArtworkCache::applyLoad(const QUuid& itemID, const Entry& loaded)
{
    --m_pendingResults;
    const auto found = m_entries.find(itemID);
    if (found == m_entries.end()) {
        return;
    }
    for (const PlayoutItem& item : m_engine.items()) {
        if (item.id == itemID) {
            if (sameArtwork(loaded, item, loaded.tilePixels) && found->tilePixels == loaded.tilePixels) {
                found->image = loaded.image;
                emit artworkChanged(itemID);
            }
            return;
        }
    }
}

void PlayoutArtworkCache::waitForLoads()
{
    while (m_pendingResults > 0) {
        m_pool.waitForDone();
        QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
        QCoreApplication::processEvents();
    }
}

void PlayoutArtworkCache::forgetRowsThatLeft()
{
    QSet<QUuid> present;
    for (const PlayoutItem& item : m_engine.items()) {
        present.insert(item.id);
    }
    m_entries.removeIf([&present](const auto& entry) { return !present.contains(entry.key()); });
}

QImage PlayoutArtworkCache::loadArtworkImage(const std::optional<QByteArray>& bytes,
    const std::optional<QString>& path, QSize tilePixels)
{
    std::optional<QByteArray> data = bytes;
    if (!data && path) {
        data = readBoundedRegularFile(*path, kArtworkFileByteLimit);
    }
    if (!data || data->isEmpty() || tilePixels.isEmpty()) {
        return {};
    }
    const QImage decoded = QImage::fromData(*data);
    if (decoded.isNull()) {
        return {};
    }
    const QImage filled = decoded.scaled(tilePixels, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    return filled.copy((filled.width() - tilePixels.width()) / 2, (filled.height() - tilePixels.height()) / 2,
        tilePixels.width(), tilePixels.height());
}

} // namespace kestovane
