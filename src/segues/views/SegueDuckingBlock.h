#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;

namespace kestovane {

class RoundedPanel;
class SegueEditorModel;
class SegueValueSlider;

// Ducking under the item on top, as the segue editor's controls show it: a check box with the
// caller's title and, while ducking is on, a card with the depth ("Duck Amount", 0 to 90 % by
// 5 %) and the ramp ("Fade", 0.05 to 1.5 s by 0.05 s). Main thread only.
class SegueDuckingBlock final : public QWidget {
    Q_OBJECT
public:
    SegueDuckingBlock(SegueEditorModel& model, const QString& title, QWidget* parent = nullptr);

    QCheckBox& enabledBox() const { return *m_enabled; }
    QWidget& card() const;
    QLabel& amountLabel() const { return *m_amount; }
    QLabel& fadeLabel() const { return *m_fade; }
    SegueValueSlider& amountSlider() const { return *m_amountSlider; }
    SegueValueSlider& fadeSlider() const { return *m_fadeSlider; }

    void refresh();

private:
    SegueEditorModel& m_model;
    QCheckBox* m_enabled = nullptr;
    RoundedPanel* m_card = nullptr;
    QLabel* m_amount = nullptr;
    QLabel* m_fade = nullptr;
    SegueValueSlider* m_amountSlider = nullptr;
    SegueValueSlider* m_fadeSlider = nullptr;
};

} // namespace kestovane
