#pragma once

#include <QWidget>

#include <functional>

class QPushButton;

namespace kestovane {

// Stands where the onboarding wizard will be: a short welcome whose "Continue" goes on.
class OnboardingPlaceholderView : public QWidget {
    Q_OBJECT
public:
    explicit OnboardingPlaceholderView(std::function<void()> onContinue, QWidget* parent = nullptr);

    QPushButton* continueButton() const { return m_continueButton; }

private:
    QPushButton* m_continueButton = nullptr;
};

} // namespace kestovane
