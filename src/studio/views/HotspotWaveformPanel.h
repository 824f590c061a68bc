#pragma once

#include <QWidget>

#include <functional>

namespace kestovane {

class HotspotEditorState;
class WaveformView;

// The pad editor's waveform: the whole file edge to edge, the trimmed-off ends dimmed, the
// playhead, and the two trim handles. A press on a handle drags that trim; a release elsewhere
// moves the playhead. It draws and edits the editor's state; the sheet refreshes the rest.
class HotspotWaveformPanel final : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> onTrimChanged;
        std::function<void()> onTrimDragEnded;
        std::function<void()> onPlayheadMoved;
    };

    HotspotWaveformPanel(HotspotEditorState& state, Actions actions, QWidget* parent = nullptr);

    // Follows the state (waveform, colour, trims, playhead).
    void refresh();
    QRectF startHandleRect() const;
    QRectF endHandleRect() const;
    double startX() const;
    double endX() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    enum class Press { none, startHandle, endHandle, waveform };

    double panelWidth() const;
    double timeDivisor() const;
    QColor padColor() const;
    QRectF handleRect(double centreX) const;

    HotspotEditorState& m_state;
    Actions m_actions;
    WaveformView* m_waveformView;
    Press m_press = Press::none;
    double m_pressX = 0;
};

} // namespace kestovane
