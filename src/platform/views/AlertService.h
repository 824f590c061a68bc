#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QWidget;

namespace kestovane {

enum class AlertStyle { informational, warning, critical };

// One alert: the title, the informative text and the buttons in the order they are offered.
// The first button is the default. Title, text and button titles are shown as written (plain
// text, no accelerators), because paths and titles come from outside.
struct AlertRequest {
    QString title;
    QString text;
    QStringList buttons;
    AlertStyle style = AlertStyle::informational;
    // Alerts that share a non-empty key replace each other: a new one closes the one still
    // shown, whose answer is then -1.
    QString replaceKey = {};
};

// The application's one way of asking the operator something. Every alert of every folder goes
// through the installed service, so a test installs a scripted one and never enters a modal loop.
// Main thread only.
class AlertService {
public:
    // Receives the index of the chosen button in `AlertRequest::buttons`, or -1 when the alert
    // was dismissed without a button.
    using Answer = std::function<void(int buttonIndex)>;

    // Room a message box keeps beside its title's width for the title bar's buttons and margins.
    static constexpr int kTitleBarAllowance = 140;

    virtual ~AlertService() = default;

    // Shows the alert in front of `window` (or of the active window when null) and calls `answer`
    // once, when the operator has chosen. The answer may come before `present` returns.
    virtual void present(const AlertRequest& request, QWidget* window, Answer answer) = 0;

    // The installed service; a QMessageBox-based one until another is installed.
    static AlertService& shared();
    // Installs `service` as the shared one (null restores the QMessageBox-based one) and returns
    // the one it replaces.
    static std::unique_ptr<AlertService> install(std::unique_ptr<AlertService> service);
};

// The real form: an application-modal QMessageBox with the request's title, text, style and
// buttons, shown after raising the window it belongs to. It does not block the caller: the answer
// comes when the operator has chosen.
class MessageBoxAlertService final : public AlertService {
public:
    void present(const AlertRequest& request, QWidget* window, Answer answer) override;
};

} // namespace kestovane
