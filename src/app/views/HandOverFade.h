#pragma once

#include "platform/foundation/Clock.h"

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

namespace kestovane {

// The loading view's hand-over to the studio, faded as pictures: the page that comes is drawn
// once, on the fade's first step, and each step after only blends its picture over the picture of
// the page that went. While the fade runs it covers the pages, so the studio underneath is not
// drawn again frame after frame; when the fade ends (or the window is resized) it goes, and the
// live page shows. It is a child of the pages, over the page that comes, so that page's drawing is
// left out while it covers it.
class HandOverFade final : public QWidget {
    Q_OBJECT

public:
    // Covers `pages` (whose current page is the one coming) with `from` at once, and fades from it
    // over `seconds` once the coming page is drawn, a frame later. It is drawn into `canvas` when
    // that has the pages' size (no new picture then).
    static HandOverFade* start(QPixmap from, QWidget& pages, double seconds, QPixmap canvas = {});
    ~HandOverFade() override;

    // What a blank picture of a widget is made of: its size in pixels, pixel ratio and fill, and
    // the format the window system's pictures are kept in, so that an image made to it becomes a
    // picture without a copy. Main thread.
    struct CanvasShape {
        QSize pixels;
        qreal ratio = 1;
        QColor fill;
        QImage::Format format = QImage::Format_RGB32;
        bool operator==(const CanvasShape&) const = default;
    };
    static CanvasShape canvasShapeFor(const QWidget& widget);
    // A blank image of that shape, every byte of it written once. Any thread: a window-sized
    // picture's fresh memory costs a fault per page on its first write, which this takes off the
    // thread that draws.
    static QImage blankImage(const CanvasShape& shape);
    // The picture of an image made by blankImage, taking its memory over: a blank picture to draw
    // into later. Main thread.
    static QPixmap canvasFromImage(QImage image, qreal ratio);
    // `widget` drawn into `canvas` when the canvas has its size, else into a new picture.
    static QPixmap drawn(QWidget& widget, QPixmap canvas);
    // The `band`th of `bands` horizontal bands of `widget` drawn into `canvas` (of its size): a
    // drawing spread over several passes.
    static void drawBand(QWidget& widget, QPixmap& canvas, int band, int bands);

    // A step of the fade: a frame at 60 Hz.
    static constexpr double kStepSeconds = 1.0 / 60.0;

    // How far the page that comes is shown, from 0 to 1.
    double opacity() const { return m_opacity; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    HandOverFade(QPixmap from, QWidget& pages, double seconds, QPixmap canvas);
    void step();
    void drawComingPage();
    void finish();

    QPointer<QWidget> m_pages;
    QPixmap m_from;
    QPixmap m_canvas;
    QPixmap m_to;
    Clock& m_clock;
    double m_start = 0;
    double m_seconds;
    double m_opacity = 0;
    TimerId m_timer = kNoTimer;
};

} // namespace kestovane
