#pragma once

#include <QWidget>

class QAbstractButton;

namespace kestovane {

class UserDefaults;

// The settings window's Display page: the waveform switch, the side of the playout log, the two
// library row widths and the four accent colours. Every control is bound to its preference and
// follows it; the views that use the keys read them themselves. Main thread only.
class DisplayPage final : public QWidget {
    Q_OBJECT
public:
    explicit DisplayPage(UserDefaults& defaults, QWidget* parent = nullptr);

    QAbstractButton* leftButton() const { return m_left; }
    QAbstractButton* rightButton() const { return m_right; }

private:
    QWidget* makeLayoutCard();
    QWidget* makeLogSideRow();
    QWidget* makeColorsCard();
    void showLogSide();

    UserDefaults& m_defaults;
    QAbstractButton* m_left = nullptr;
    QAbstractButton* m_right = nullptr;
};

} // namespace kestovane
