#pragma once

#include "library/views/TrackLibraryEditorModel.h"

#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <optional>

namespace kestovane {

class WaveformView;

// The track editor's waveform strip: the whole file from edge to edge, the trimmed regions shaded,
// the start and end handles, the intro marker with its handle, and the playhead. A click or drag
// on the strip seeks (and auditions) through the model; a drag on a handle moves that trim or the
// intro point; a double-click restores the full length. It keeps no values of its own: it draws
// the model's and writes what the pointer does straight back into it.
//
// Main thread only.
class TrackTrimWaveformEditor final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 118;
    static constexpr double kSeekDragThreshold = 2.0;

    explicit TrackTrimWaveformEditor(TrackLibraryEditorModel& model, QWidget* parent = nullptr);

    // The horizontal position of file time `seconds`, and the time under position `x`.
    double xOf(double seconds) const;
    double timeAt(double x) const;
    // Where the handles stand; the intro handle only while the intro is on.
    QRectF handleRect(TrimHandle handle) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    enum class Drag { none, seek, handle };

    double stripWidth() const;
    double stripDuration() const;
    double stripEnd() const;
    // The time under `x`, held within the playable region.
    double seekTime(double x) const;
    std::optional<TrimHandle> handleAt(const QPointF& point) const;
    void syncWaveformInputs();
    void paintShades(QPainter& painter) const;
    void paintPlayhead(QPainter& painter) const;
    void paintTrimHandle(QPainter& painter, TrimHandle handle) const;
    void paintIntroHandle(QPainter& painter) const;

    TrackLibraryEditorModel& m_model;
    // Drawn into this strip's own painter (never shown as a widget of its own), so the shades,
    // handles and playhead lie on top of it and every pointer event reaches the strip.
    WaveformView* m_waveformView = nullptr;
    Drag m_drag = Drag::none;
    std::optional<TrimHandle> m_draggedHandle;
    QPointF m_pressPosition;
    bool m_seekDragStarted = false;
};

} // namespace kestovane
