#pragma once

#include "playout/PlayoutItem.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QThreadPool>
#include <QUuid>

#include <optional>

namespace kestovane {

class PlayoutEngine;

// The artwork of the log's rows, one small picture per row. A row's picture comes from its
// artwork bytes when it has them, else from the file at its artwork path; it is read and decoded
// on a worker and scaled to the tile at the screen's pixel ratio, so a 400-row log holds 400 small
// pictures, not 400 covers. The path may come from a drop from any application: only a regular
// file of at most 20 MB is read, so a named pipe or a device never blocks the worker and a huge
// file never fills memory; anything else gives no picture, as an unreadable file does.
//
// A result is kept only when the row (found again by id) still has the artwork it was loaded
// for; the last picture stays until a newer load replaces it. Rows that leave the log are
// forgotten, and beyond kTileLimit rows the pictures least recently asked for are let go (read
// again when their rows come back into view). Main thread only, except the loading itself.
class PlayoutArtworkCache final : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype kTileLimit = 600;

    explicit PlayoutArtworkCache(PlayoutEngine& engine, QObject* parent = nullptr);
    ~PlayoutArtworkCache() override;

    // The row's picture, scaled to fill `tilePixels`; null while there is none (the row shows
    // its kind symbol). Starts a load when the row's artwork changed since the last one.
    QImage artworkFor(const PlayoutItem& item, QSize tilePixels);

    // Blocks until every load started so far has finished and its result has been applied (tests
    // and benchmarks).
    void waitForLoads();

    // Reads and decodes the artwork (the bytes when present, else the file at the path) and
    // scales it to fill `tilePixels`, cropping what overflows. Null when there is nothing to
    // show. Blocking: worker threads only.
    static QImage loadArtworkImage(const std::optional<QByteArray>& bytes, const std::optional<QString>& path,
        QSize tilePixels);

signals:
    void artworkChanged(const QUuid& itemID);

private:
    struct Entry {
        std::optional<QByteArray> bytes;
        std::optional<QString> path;
        QSize tilePixels;
        QImage image;
        quint64 lastUse = 0;
    };
    void forgetLeastRecentlyUsed();
    static bool sameArtwork(const Entry& entry, const PlayoutItem& item, QSize tilePixels);
    void startLoad(const PlayoutItem& item, QSize tilePixels);
    void applyLoad(const QUuid& itemID, const Entry& loaded);
    void forgetRowsThatLeft();

    PlayoutEngine& m_engine;
    QHash<QUuid, Entry> m_entries;
    QThreadPool m_pool;
    int m_pendingResults = 0;
    quint64 m_uses = 0;
};

} // namespace kestovane
