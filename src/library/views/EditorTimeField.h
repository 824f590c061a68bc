#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;

namespace kestovane {

// One time field of the track editor: a caption over a 0.1 s stepper and the value as editor time
// text. The stepper keeps to the range it was last given and hands every step to onStep; the field
// shows whatever value it is told. The stepper's buttons take no keyboard focus, so Space stays
// the sheet's audition key.
class EditorTimeField final : public QWidget {
    Q_OBJECT
public:
    static constexpr double kStep = 0.1;
    static constexpr int kValueWidth = 72;

    explicit EditorTimeField(const QString& caption, QWidget* parent = nullptr);

    void display(double value, double lower, double upper);
    double value() const { return m_value; }
    QToolButton* upButton() const { return m_up; }
    QToolButton* downButton() const { return m_down; }
    QLabel* valueLabel() const { return m_valueLabel; }

    std::function<void(double)> onStep;

private:
    void step(double delta);

    double m_value = 0;
    double m_lower = 0;
    double m_upper = 0;
    QToolButton* m_up = nullptr;
    QToolButton* m_down = nullptr;
    QLabel* m_valueLabel = nullptr;
};

} // namespace kestovane
