#pragma once

#include <QColor>
#include <QPixmap>
#include <QWidget>

namespace kestovane {

// A fixed, made-up waveform shape, pale grey, filled in the accent colour up to a share of its
// width: the strip's progress while it holds no waveform of the item on air. Takes no pointer
// input of its own. Main thread only.
class PlaybackSkeletonMeter final : public QWidget {
    Q_OBJECT
public:
    explicit PlaybackSkeletonMeter(QWidget* parent = nullptr);

    // The share played, drawn clamped to 0...1 (a value not above 0 draws none).
    void setProgress(double progress);
    void setAccentColor(const QColor& color);
    double progress() const { return m_progress; }
    QColor accentColor() const { return m_accentColor; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The shape drawn pale and drawn filled, kept until the size or the colour changes, so a
    // moving progress only copies them.
    QPixmap renderLayer(const QColor& color, double edge, double middle) const;

    double m_progress = 0;
    QColor m_accentColor;
    QPixmap m_paleLayer;
    QPixmap m_filledLayer;
    bool m_layersValid = false;
};

} // namespace kestovane
