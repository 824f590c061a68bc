#pragma once

#include "analysis/WaveformData.h"

#include <QWidget>

#include <functional>
#include <optional>

class QProgressBar;

namespace kestovane {

class WaveformView;

// The tail panel of the segue point editor: the waveform from the window's start to the file's
// end over the whole width, the overlapped part shaded orange and the point marked by a 2 px
// orange bar. A press, a move and a release report the pointer's x; a disabled panel reports
// nothing. A dimmed waveform is one held from the item selected before, shown without a marker.
class SegueTailPanel final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 260;

    struct Picture {
        std::optional<WaveformData> waveform;
        bool dimmed = false;
        bool loading = false;
        double windowStart = 0;
        // x of the point as a fraction of the width; none draws no marker.
        std::optional<double> markerFraction;
    };

    explicit SegueTailPanel(QWidget* parent = nullptr);

    void setPicture(const Picture& picture);
    const Picture& picture() const { return m_picture; }

    std::function<void(double x, double width)> onDrag;
    std::function<void(double x, double width)> onDragEnd;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void paintPlaceholder(QPainter& painter);
    void paintMarker(QPainter& painter, double fraction);

    Picture m_picture;
    WaveformView* m_waveformView;
    QProgressBar* m_progress;
};

} // namespace kestovane
