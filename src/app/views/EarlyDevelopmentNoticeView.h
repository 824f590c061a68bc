#pragma once

#include <QWidget>

#include <functional>

class QPushButton;

namespace kestovane {

// The full-window notice shown at every launch before anything else: the software is early, keep
// backup audio ready, send feedback. "Continue" calls onContinue and nothing else.
class EarlyDevelopmentNoticeView : public QWidget {
    Q_OBJECT
public:
    explicit EarlyDevelopmentNoticeView(std::function<void()> onContinue, QWidget* parent = nullptr);

    QPushButton* continueButton() const { return m_continueButton; }
    // The card, for placing checks.
    QWidget* card() const { return m_card; }

private:
    QWidget* m_card = nullptr;
    QPushButton* m_continueButton = nullptr;
};

} // namespace kestovane
