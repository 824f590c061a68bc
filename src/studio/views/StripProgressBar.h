#pragma once

#include <QColor>
#include <QWidget>

namespace kestovane {

// The strip's plain progress bar for when the waveform is switched off: a track 10 points high,
// centred in its frame, filled in the tint up to the share played. Ignores the pointer.
class StripProgressBar final : public QWidget {
    Q_OBJECT
public:
    explicit StripProgressBar(QWidget* parent = nullptr);

    void setFraction(double fraction);
    void setTint(const QColor& tint);
    double fraction() const { return m_fraction; }
    QColor tint() const { return m_tint; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_fraction = 0;
    QColor m_tint;
};

} // namespace kestovane
