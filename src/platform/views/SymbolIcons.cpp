/*
 * Turns symbol names into tinted pictures. pixmap() works out the size in device pixels, asks the
 * cache and, on a miss, has shapeImage() draw the shape from the icon theme or else from the
 * bundled SVG, then fills that shape with the colour. paint() draws such a picture at once, while
 * icon() hands the name to a SymbolIconEngine, which calls pixmap() when it is asked for a
 * picture. The name table and the cache are function statics, built on first use.
 */
#include "platform/views/SymbolIcons.h"

#include "platform/views/SymbolIconEngine.h"

#include <QFile>
#include <QHash>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>

#include <cmath>

namespace kestovane::SymbolIcons {

namespace {

// Symbolic icons of the freedesktop icon naming rules; their shapes keep the distinctions the
// views rely on (the filled and outlined pairs have no counterpart and always use their SVGs).
const QHash<QString, QString>& freedesktopNames()
{
    static const QHash<QString, QString> names{
        {QStringLiteral("play.fill"), QStringLiteral("media-playback-start-symbolic")},
        {QStringLiteral("stop.fill"), QStringLiteral("media-playback-stop-symbolic")},
        {QStringLiteral("forward.fill"), QStringLiteral("media-skip-forward-symbolic")},
        {QStringLiteral("trash"), QStringLiteral("user-trash-symbolic")},
        {QStringLiteral("music.note"), QStringLiteral("audio-x-generic-symbolic")},
        {QStringLiteral("speaker.wave.2.fill"), QStringLiteral("audio-volume-high-symbolic")},
        {QStringLiteral("speaker.slash.fill"), QStringLiteral("audio-volume-muted-symbolic")},
        {QStringLiteral("arrow.down"), QStringLiteral("go-down-symbolic")},
    };
    return names;
}

QString bundledPath(const QString& symbol)
{
    return QStringLiteral(":/symbols/%1.svg").arg(symbol);
}

// The symbol's shape at `pixels`, black on transparent; null when there is none.
QImage shapeImage(const QString& symbol, QSize pixels)
{
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // A theme that lacks the icon, or gives a null picture for it, falls through to the bundled
    // SVG.
    if (const auto themed = freedesktopName(symbol); themed && QIcon::hasThemeIcon(*themed)) {
        const QPixmap picture = QIcon::fromTheme(*themed).pixmap(pixels);
        if (!picture.isNull()) {
            QPainter painter(&image);
            // The picture is scaled to fit, up or down, and centred. A 24 × 12 picture for 32 × 32
            // pixels becomes 32 × 16, drawn 8 pixels from the top.
            const QSize fitted = picture.size().scaled(pixels, Qt::KeepAspectRatio);
            painter.drawPixmap(QRect(QPoint((pixels.width() - fitted.width()) / 2, (pixels.height() - fitted.height()) / 2), fitted), picture);
            return image;
        }
    }
    if (!hasBundledSymbol(symbol)) {
        return {};
    }
    QSvgRenderer renderer(bundledPath(symbol));
    if (!renderer.isValid()) {
        return {};
    }
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // An SVG without a size of its own is stretched over the whole image; others keep their
    // aspect.
    const QSizeF natural = renderer.defaultSize().isEmpty() ? QSizeF(pixels) : QSizeF(renderer.defaultSize());
    const QSizeF fitted = natural.scaled(QSizeF(pixels), Qt::KeepAspectRatio);
    renderer.render(&painter, QRectF(QPointF((pixels.width() - fitted.width()) / 2, (pixels.height() - fitted.height()) / 2), fitted));
    return image;
}

// The colour is held as 8-bit RGBA, so the same tint at another opacity is a separate entry.
struct CacheKey {
    QString symbol;
    QSize pixels;
    QRgb color;
    friend bool operator==(const CacheKey&, const CacheKey&) = default;
};

// QHash finds this by argument-dependent lookup, so it has to stay in the namespace of CacheKey.
// Equal keys must hash alike, so it may use only fields that the comparison covers.
size_t qHash(const CacheKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.symbol, key.pixels.width(), key.pixels.height(), key.color);
}

// Tinted pictures by symbol, size and colour. Views draw the same few dozen again on every
// repaint; the cap only guards against a caller that varies sizes without end.
QHash<CacheKey, QPixmap>& cache()
{
    static QHash<CacheKey, QPixmap> pixmaps;
    return pixmaps;
}
constexpr qsizetype kCacheLimit = 1024;

} // namespace

std::optional<QString> freedesktopName(const QString& symbol)
{
    const auto found = freedesktopNames().constFind(symbol);
    if (found == freedesktopNames().constEnd()) {
        return std::nullopt;
    }
    return *found;
}

void lookUpThemedSymbols()
{
    // Iterating a QHash yields its values, here the freedesktop names. The result is dropped
    // because the lookup itself is what is wanted.
    for (const QString& name : freedesktopNames()) {
        QIcon::hasThemeIcon(name);
    }
}

bool hasBundledSymbol(const QString& symbol)
{
    return QFile::exists(bundledPath(symbol));
}

QString knownSymbolOrFallback(const QString& symbol)
{
    // Dots may stand only between runs of letters and digits, so ".bolt" and "bolt..fill" fail. A
    // name with a slash fails too, before it can become part of a resource path.
    static const QRegularExpression plainName(QStringLiteral("^[a-z0-9]+(\\.[a-z0-9]+)*$"));
    if (plainName.match(symbol).hasMatch() && (freedesktopName(symbol) || hasBundledSymbol(symbol))) {
        return symbol;
    }
    return QStringLiteral("questionmark.square.dashed");
}

QPixmap pixmap(const QString& symbol, QSize logicalSize, const QColor& color, qreal devicePixelRatio)
{
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    // Each side is rounded and kept at one pixel or more, since an image of no width or height
    // would be null. A side of 15 at ratio 1.5 is 22.5, which gives 23 pixels.
    const QSize pixels(std::max(1, int(std::lround(logicalSize.width() * ratio))),
        std::max(1, int(std::lround(logicalSize.height() * ratio))));
    const CacheKey key{symbol, pixels, color.rgba()};
    if (const auto found = cache().constFind(key); found != cache().constEnd()) {
        return *found;
    }
    QImage image = shapeImage(symbol, pixels);
    QPixmap result;
    if (!image.isNull()) {
        QPainter painter(&image);
        // SourceIn replaces the shape's colour but multiplies the two alphas, so soft edges stay
        // soft and a half-transparent colour gives a half-transparent symbol.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), color);
        // Painting has to be finished before the image is turned into a pixmap.
        painter.end();
        result = QPixmap::fromImage(image);
        result.setDevicePixelRatio(ratio);
    }
    // The cache is emptied whole, with no order of age kept. This comes before the insert so that
    // the new picture stays. Pixmaps already handed out remain valid, as QPixmap shares its data
    // by reference count.
    if (cache().size() >= kCacheLimit) {
        cache().clear();
    }
    // Null results are stored as well, so a symbol that cannot be drawn is not searched for again
    // on each repaint.
    cache().insert(key, result);
    return result;
}

bool canDraw(const QString& symbol)
{
    const auto themed = freedesktopName(symbol);
    // Checks only that a source exists and renders nothing, which keeps it cheap enough for
    // SymbolIconEngine::isNull().
    return (themed && QIcon::hasThemeIcon(*themed)) || hasBundledSymbol(symbol);
}

QIcon icon(const QString& symbol, const QColor& color, QSize logicalSize)
{
    // The QIcon takes ownership of the engine.
    return QIcon(new SymbolIconEngine(symbol, color, logicalSize));
}

void paint(QPainter& painter, const QRectF& rect, const QString& symbol, const QColor& color)
{
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Rounding up avoids a picture smaller than the rect. A 15.2 wide rect asks for 16, and
    // centring lets the picture overhang by 0.4 on both sides.
    const QSize logical(int(std::ceil(rect.width())), int(std::ceil(rect.height())));
    const QPixmap picture = pixmap(symbol, logical, color, ratio);
    if (picture.isNull()) {
        return;
    }
    // The pixmap's size is in device pixels, so it is divided by the ratio to centre it in the
    // painter's logical units.
    const QSizeF size = QSizeF(picture.size()) / ratio;
    painter.drawPixmap(QPointF(rect.center().x() - size.width() / 2, rect.center().y() - size.height() / 2), picture);
}

} // namespace kestovane::SymbolIcons
