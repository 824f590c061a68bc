#pragma once

#include "platform/views/AlertService.h"

#include <QWidget>

#include <functional>

class QPushButton;

namespace kestovane {

// The settings window's Overview page: two cards, "Start Setup Again" and "Wipe All App Data".
// Each button only asks; the application's reset or wipe runs when the operator confirms in the
// alert (through AlertService), and any other answer changes nothing. Main thread only.
class OverviewPage final : public QWidget {
    Q_OBJECT
public:
    using Action = std::function<void()>;

    OverviewPage(Action onResetApp, Action onWipeAllAppDataAndQuit, QWidget* parent = nullptr);

    // The two confirmations, as the buttons present them.
    static AlertRequest resetConfirmation();
    static AlertRequest wipeConfirmation();
    void confirmResetApp();
    void confirmWipeAllAppData();

    QPushButton* resetButton() const { return m_resetButton; }
    QPushButton* wipeButton() const { return m_wipeButton; }

private:
    void confirm(const AlertRequest& request, const Action& action);

    Action m_onResetApp;
    Action m_onWipeAllAppDataAndQuit;
    QPushButton* m_resetButton = nullptr;
    QPushButton* m_wipeButton = nullptr;
};

} // namespace kestovane
