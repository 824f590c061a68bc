/*
 * Draws one square cover tile and fetches its picture asynchronously. setArtwork() filters a call
 * in two steps, first against the last sources and then by identity string; only a real change
 * clears the picture and goes to the cache or the loader. The loader's callback stores the result
 * in the cache, then hands it to the view if that still exists and still wants the same identity.
 * paintEvent() draws whatever m_image holds, so the placeholder stands for both a pending load and
 * a missing cover.
 */
#include "platform/views/NowPlayingArtworkView.h"

#include "platform/audio/NowPlayingArtwork.h"
#include "platform/views/ArtworkImageCache.h"
#include "platform/views/NamedColor.h"
#include "platform/views/SymbolIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace kestovane {

namespace {

constexpr double kCornerRadius = 10;
constexpr int kPlaceholderSymbolSize = 24;

} // namespace

NowPlayingArtworkView::NowPlayingArtworkView(int size, QWidget* parent, Loader loader)
    : QWidget(parent)
    , m_size(size)
    , m_loader(loader ? std::move(loader) : Loader(&loadNowPlayingArtwork))
{
    setFixedSize(size, size);
}

void NowPlayingArtworkView::setTileSize(int size)
{
    // Nothing is reloaded: a picture cut to the old size is stretched to the new one when painted,
    // and the new size enters the cache key only with the next change of sources.
    m_size = size;
    setFixedSize(size, size);
    update();
}

QString NowPlayingArtworkView::artworkIdentity(const std::optional<QByteArray>& albumArt,
    const std::optional<QString>& albumArtPath, const std::optional<QUrl>& sourceURL)
{
    // The first source present decides alone: while bytes are given, a changed path or URL leaves
    // the identity as it was.
    if (albumArt) {
        return QStringLiteral("data:%1:%2").arg(albumArt->size()).arg(qint64(qHash(*albumArt)));
    }
    if (albumArtPath) {
        return QStringLiteral("path:") + *albumArtPath;
    }
    if (sourceURL) {
        return QStringLiteral("source:") + sourceURL->toLocalFile();
    }
    return QStringLiteral("no-art");
}

void NowPlayingArtworkView::setArtwork(const std::optional<QByteArray>& albumArt,
    const std::optional<QString>& albumArtPath, const std::optional<QUrl>& sourceURL)
{
    // The strip hands the same item's sources again on every refresh; bytes still shared with the
    // last call are the same picture and need no hashing.
    const bool sameBytes = albumArt ? (m_lastAlbumArt && m_lastAlbumArt->isSharedWith(*albumArt)) : !m_lastAlbumArt;
    if (m_hasSources && sameBytes && albumArtPath == m_lastAlbumArtPath && sourceURL == m_lastSourceURL) {
        return;
    }
    m_lastAlbumArt = albumArt;
    m_lastAlbumArtPath = albumArtPath;
    m_lastSourceURL = sourceURL;
    const bool hasSources = albumArt || albumArtPath || sourceURL;
    const QString identity = artworkIdentity(albumArt, albumArtPath, sourceURL);
    // Bytes copied afresh with the same content get this far but hash to the same identity, so the
    // picture stays.
    if (hasSources == m_hasSources && (!hasSources || m_activeIdentity == identity)) {
        return;
    }
    m_hasSources = hasSources;
    m_image.reset();
    // A load still running for the old sources finds its identity gone in the callback and is
    // dropped, also when the new call has no sources at all.
    m_activeIdentity.reset();
    update();
    if (!hasSources) {
        return;
    }
    m_activeIdentity = identity;
    // Views sharing a cache keep the picture already cut to their tile, so a view rebuilt on a
    // refresh neither decodes nor scales it again.
    const QString cacheKey = QStringLiteral("%1@%2x%3").arg(identity).arg(m_size).arg(devicePixelRatioF());
    if (m_cache) {
        // The outer optional says whether the key was found. The inner one may be empty, which is
        // then the answer "no picture" and starts no load.
        if (std::optional<std::optional<QImage>> cached = m_cache->find(cacheKey)) {
            m_image = std::move(*cached);
            return;
        }
    }
    ++m_loadCount;
    // The loader may answer after the view is destroyed, so the callback holds a guarded pointer
    // to it, but shares ownership of the cache and can still fill it.
    const QPointer<NowPlayingArtworkView> view(this);
    const int pixels = qRound(m_size * devicePixelRatioF());
    m_loader(albumArt, albumArtPath, sourceURL, [view, identity, cacheKey, pixels, cache = m_cache](std::optional<QImage> image) {
        if (cache) {
            if (image && !image->isNull()) {
                // The shorter side is brought to the tile: for 96 pixels, a 1200x800 picture
                // becomes 144x96, and paintEvent() cuts the overflow.
                image = image->scaled(pixels, pixels, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            }
            cache->insert(cacheKey, image);
        }
        // A result for sources that were replaced meanwhile is dropped.
        if (!view || view->m_activeIdentity != identity) {
            return;
        }
        view->m_image = std::move(image);
        view->update();
    });
}

void NowPlayingArtworkView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF square(0, 0, m_size, m_size);
    QPainterPath clip;
    clip.addRoundedRect(square, kCornerRadius, kCornerRadius);
    painter.setClipPath(clip);
    painter.fillRect(square, QColor(128, 128, 128, 38));
    if (m_image && !m_image->isNull()) {
        // Aspect-fill: the picture covers the square and the overflow is cut off.
        const QSizeF scaled = QSizeF(m_image->size()).scaled(square.size(), Qt::KeepAspectRatioByExpanding);
        // In a 48-pixel tile a 144x96 picture scales to 72x48 and starts at x = 24 - 36 = -12, so
        // 12 pixels are clipped on both sides.
        const QRectF target(square.center().x() - scaled.width() / 2, square.center().y() - scaled.height() / 2,
            scaled.width(), scaled.height());
        painter.drawImage(target, *m_image);
        return;
    }
    const QRectF symbol(square.center().x() - kPlaceholderSymbolSize / 2.0, square.center().y() - kPlaceholderSymbolSize / 2.0,
        kPlaceholderSymbolSize, kPlaceholderSymbolSize);
    SymbolIcons::paint(painter, symbol, QStringLiteral("radio"), namedColor(NamedColor::secondaryLabel));
}

} // namespace kestovane
