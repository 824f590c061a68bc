#pragma once

#include "analysis/WaveformData.h"

#include <QPointF>
#include <QWidget>

#include <functional>
#include <optional>

namespace kestovane {

class WaveformView;

// The voice-track editor's waveform: the whole take edge to edge, the trimmed-off ends shaded, the
// orange start and green end handles on their lines and the white playhead. It draws what the
// editor gives it and reports the pointer: a press on a handle starts that handle's drag (every
// move reports the horizontal distance from the press), anything else is a tap reported where the
// button comes up. Without a waveform it shows a placeholder and takes no clicks.
//
// Main thread only.
class VoiceTrackWaveformArea final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 118;
    static constexpr double kHandleWidth = 12;
    static constexpr double kHandleHeight = 64;

    enum class Handle { start, end };

    struct State {
        std::optional<WaveformData> waveform;
        bool isLoading = false;
        double duration = 0; // D
        double clipStart = 0;
        double clipEnd = 0;
        double previewTime = 0;
    };

    explicit VoiceTrackWaveformArea(QWidget* parent = nullptr);

    void setState(const State& state);
    const State& state() const { return m_state; }

    // The line x of a time, and where a handle's tag stands.
    double xOf(double seconds) const;
    QRectF handleRect(Handle handle) const;

    std::function<void(Handle handle, double translationX, double width)> onHandleDragChanged;
    std::function<void()> onHandleDragEnded;
    std::function<void(QPointF location, double width)> onTap;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    double areaWidth() const;
    double leftLineX() const;
    double rightLineX() const;
    void paintPlaceholder(QPainter& painter) const;

    State m_state;
    WaveformView* m_waveformView = nullptr;
    std::optional<Handle> m_draggedHandle;
    bool m_pressed = false;
    QPointF m_pressPosition;
};

} // namespace kestovane
