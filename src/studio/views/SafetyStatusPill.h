#pragma once

#include "studio/OnAirSafetyLevel.h"

#include <QWidget>

namespace kestovane {

// The safety banner's status pill: the level's symbol and title in its colour, on a capsule of
// the same colour at 12 %. Main thread only.
class SafetyStatusPill final : public QWidget {
    Q_OBJECT
public:
    explicit SafetyStatusPill(QWidget* parent = nullptr);

    void setLevel(OnAirSafetyLevel level);
    OnAirSafetyLevel level() const { return m_level; }
    QString title() const;
    QColor color() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static constexpr int kSymbolSize = 12;
    static constexpr int kSymbolGap = 4;
    OnAirSafetyLevel m_level = OnAirSafetyLevel::ok;
};

} // namespace kestovane
