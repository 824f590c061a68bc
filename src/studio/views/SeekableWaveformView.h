#pragma once

#include "analysis/WaveformData.h"

#include <QColor>
#include <QPainterPath>
#include <QPixmap>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

namespace kestovane {

// The waveform of the item on air: a pale shape with the played part in the accent colour, an
// optional green band (the intro) on the waveform's own time base, and a white playhead with a
// glow. A press or a drag seeks: every press and every move sends the pointer's share of
// seekDuration, at once. Holds nothing but its inputs and what it drew: the outline and the two
// drawn layers are made again only when the samples, the size, the colour or the band change.
// Main thread only.
class SeekableWaveformView final : public QWidget {
    Q_OBJECT
public:
    using SecondsRange = std::pair<double, double>;

    explicit SeekableWaveformView(QWidget* parent = nullptr);

    void setWaveform(const WaveformData& waveform);
    // Moves the playhead and the played part; repaints only when the position moved.
    void setPlayback(double playbackTime, double playbackDuration);
    void setSeekDuration(double seconds) { m_seekDuration = seconds; }
    void setAccentColor(const QColor& color);
    void setHighlightRange(const std::optional<SecondsRange>& range);
    void setOnSeek(std::function<void(double)> onSeek) { m_onSeek = std::move(onSeek); }

    const WaveformData& waveform() const { return m_waveform; }
    double playbackTime() const { return m_playbackTime; }
    double playbackDuration() const { return m_playbackDuration; }
    double seekDuration() const { return m_seekDuration; }
    QColor accentColor() const { return m_accentColor; }
    const std::optional<SecondsRange>& highlightRange() const { return m_highlightRange; }

    // The played width of a view `width` wide, and the playhead's left edge (1 point before it;
    // -1 without a length).
    static double playedWidth(double width, double playbackTime, double playbackDuration);
    static double playheadX(double width, double playbackTime, double playbackDuration);
    // The pointer's share of the width, 0...1 (a width of 1 or less divides by nothing).
    static double pointerFraction(double x, double width);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void seekTo(double x);
    const std::optional<QPainterPath>& outline();
    // The view drawn all unplayed and all played, kept until what they show changes, so a moving
    // playhead only copies them.
    void renderLayers();
    QPixmap renderLayer(bool played);

    WaveformData m_waveform;
    double m_playbackTime = 0;
    double m_playbackDuration = 0;
    double m_seekDuration = 0;
    QColor m_accentColor;
    std::optional<SecondsRange> m_highlightRange;
    std::function<void(double)> m_onSeek;
    std::optional<QPainterPath> m_outline;
    bool m_outlineValid = false;
    QPixmap m_unplayedLayer;
    QPixmap m_playedLayer;
    bool m_layersValid = false;
};

} // namespace kestovane
