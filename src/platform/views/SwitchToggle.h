#pragma once

#include <QAbstractButton>

namespace kestovane {

// A small on/off switch of the dark look (a checkable button drawn as a sliding knob). Its
// accessible name and tooltip are the caller's. Main thread only.
class SwitchToggle final : public QAbstractButton {
    Q_OBJECT
public:
    explicit SwitchToggle(QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(32, 18); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace kestovane
