#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QSize>

#include <vector>

class QPainter;

namespace kestovane {

// The log's rounded cards (a fill, a bar cut from the card's left edge, a one-pixel outline), each
// look drawn once and kept as an image. An antialiased rounded shape filled straight into the
// window goes through the raster engine's span fills, which hand any shape taller than a few dozen
// lines to the global thread pool in pieces and wait for them: on a long log's visible rows that
// was most of a repaint, and on a busy machine the paint waited behind the pool's other work. A
// finished image is blended in one pass on the painting thread.
// Main thread only (painting).
class PlayoutCardImages {
public:
    struct Look {
        QSize size;
        int radius = 0;
        QColor fill;
        // Painted over the fill where the card is within `barWidth` of its left edge.
        QColor bar;
        int barWidth = 0;
        QColor outline;
        friend bool operator==(const Look&, const Look&) = default;
    };

    // Paints the card with its top left corner at `topLeft`, at the painter's opacity.
    void paint(QPainter& painter, QPoint topLeft, const Look& look);
    // A one-pixel outline just inside `rect`, drawn as the ring between two rounded rectangles:
    // the same pixels as stroking the path half a pixel in with a one-pixel pen, at a fraction of
    // the cost of the antialiased stroke.
    static void paintOutline(QPainter& painter, const QRectF& rect, qreal radius, const QColor& color);

    // Paints `picture` scaled into `target` with its corners rounded by `radius`, at the painter's
    // opacity. The rounded picture is kept while the picture (the same image) is still shown.
    void paintRounded(QPainter& painter, const QRect& target, const QImage& picture, int radius);

    // How many looks are kept: a log shows a handful (rows by status, selected, overlays).
    static constexpr std::size_t kMostLooks = 24;
    // How many rounded pictures are kept: more than a tall window shows rows.
    static constexpr std::size_t kMostPictures = 64;

private:
    struct Entry {
        Look look;
        qreal ratio = 1;
        QImage image;
    };
    struct Picture {
        qint64 pictureKey = 0;
        QSize size;
        int radius = 0;
        qreal ratio = 1;
        QImage image;
    };
    const QImage& imageFor(const Look& look, qreal ratio);
    static QImage render(const Look& look, qreal ratio);
    const QImage& roundedFor(const QImage& picture, QSize size, int radius, qreal ratio);
    static QImage rounded(const QImage& picture, QSize size, int radius, qreal ratio);
    static QImage blankImage(QSize size, qreal ratio);

    // Both most recently used first.
    std::vector<Entry> m_entries;
    std::vector<Picture> m_pictures;
};

} // namespace kestovane
