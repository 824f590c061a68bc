#pragma once

#include "platform/views/AlertService.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace kestovane {

// Every request to end the application passes here first: Quit and Ctrl+Q, closing the main
// window, and the end of the desktop session. A playout system must not stop the program by a
// stray key, so the operator is asked, whatever the application is doing; only an automated test
// run and one termination the application starts itself (skipQuitConfirmationOnce: reset, wipe)
// pass without the question.
//
// The question goes through the alert service, which answers later: a request therefore ends the
// application through `terminate` once "Quit" is chosen, and does nothing on "Cancel". Pending
// saves are written by the stores' own hooks on QCoreApplication::aboutToQuit.
//
// Main thread only.
class QuitConfirmation final {
public:
    using Terminate = std::function<void()>;

    // The application ends through `terminate`; by default QCoreApplication::quit().
    explicit QuitConfirmation(Terminate terminate = {});

    static AlertRequest question();

    // Lets the next termination request pass without the question; that request clears it.
    void setSkipQuitConfirmationOnce(bool skip) { m_skipOnce = skip; }
    bool skipQuitConfirmationOnce() const { return m_skipOnce; }
    // True while a granted request ends the application: the windows that close then let it.
    bool isTerminating() const { return m_isTerminating; }
    // True while the question is on screen.
    bool isAsking() const { return m_isAsking; }

    // A termination request: ends the application at once, or after the operator chose "Quit".
    // `window` (the main window) is raised first and carries the question.
    void requestQuit(QWidget* window);
    // The desktop session ends. Returns true when the log-out must be cancelled: the operator is
    // then asked as for any quit. Without interaction nothing can be asked, and the session ends.
    bool cancelsSessionEnd(bool interactionAllowed, QWidget* window);

private:
    // Whether a request may pass without the question; clears the one-shot flag it uses.
    bool passesWithoutQuestion();
    void ask(QWidget* window);
    void grant();

    Terminate m_terminate;
    bool m_skipOnce = false;
    bool m_isTerminating = false;
    bool m_isAsking = false;
};

} // namespace kestovane
