#pragma once

#include <QColor>
#include <QWidget>

namespace kestovane {

// The 6 px bar under a ranked row: a faint capsule track and, from the leading edge, a capsule in
// the card's tint as long as the row's share of the card's highest count. Main thread only.
class RankingBar final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 6;

    RankingBar(qint64 count, qint64 peak, const QColor& tint, double tintOpacity, QWidget* parent = nullptr);

    void setValues(qint64 count, qint64 peak, double tintOpacity);

    // The filled part's width in a bar `width` px wide: width × count / peak, in floating point.
    double fillWidth(double width) const;
    double fillWidth() const { return fillWidth(width()); }
    double tintOpacity() const { return m_tintOpacity; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qint64 m_count;
    qint64 m_peak;
    QColor m_tint;
    double m_tintOpacity;
};

} // namespace kestovane
