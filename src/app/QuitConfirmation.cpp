#include "app/QuitConfirmation.h"

#include "platform/foundation/AutomatedTestRun.h"

#include <QCoreApplication>

namespace kestovane {

QuitConfirmation::QuitConfirmation(Terminate terminate)
    : m_terminate(terminate ? std::move(terminate) : Terminate([] { QCoreApplication::quit(); }))
{
}

AlertRequest QuitConfirmation::question()
{
    return {QStringLiteral("Quit Kestovane?"), QStringLiteral("Playback, previews, recording, and streaming will stop."),
        {QStringLiteral("Quit"), QStringLiteral("Cancel")}, AlertStyle::warning, QStringLiteral("quitConfirmation")};
}

void QuitConfirmation::requestQuit(QWidget* window)
{
    if (m_isTerminating) {
        return;
    }
    if (passesWithoutQuestion()) {
        grant();
        return;
    }
    ask(window);
}

bool QuitConfirmation::cancelsSessionEnd(bool interactionAllowed, QWidget* window)
{
    if (m_isTerminating || passesWithoutQuestion() || !interactionAllowed) {
        return false;
    }
    ask(window);
    return true;
}

bool QuitConfirmation::passesWithoutQuestion()
{
    if (isRunningAutomatedTests()) {
        return true;
    }
    if (m_skipOnce) {
        m_skipOnce = false;
        return true;
    }
    return false;
}

void QuitConfirmation::ask(QWidget* window)
{
    // A second request while the question is open asks nothing more.
    if (m_isAsking) {
        return;
    }
    if (window) {
        window->show();
        window->raise();
        window->activateWindow();
    }
    m_isAsking = true;
    AlertService::shared().present(question(), window, [this](int button) {
        m_isAsking = false;
        if (button == 0) {
            grant();
        }
    });
}

void QuitConfirmation::grant()
{
    // The windows close inside terminate (QCoreApplication::quit closes them before the loop
    // ends); past it, a refused or test termination leaves the next request to be asked again.
    m_isTerminating = true;
    m_terminate();
    m_isTerminating = false;
}

} // namespace kestovane
