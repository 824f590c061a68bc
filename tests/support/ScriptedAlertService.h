#pragma once

#include "platform/views/AlertService.h"

#include <QList>
#include <QPointer>
#include <QStringList>

#include <deque>
#include <memory>

namespace kestovane::test {

// Stands in for the application's alert service in tests: it records every request and answers
// with the next scripted button title. With no scripted answer left, the alert stays pending until
// the test calls answerPending. Install it with ScriptedAlerts::install() for the test's lifetime.
class ScriptedAlertService final : public AlertService {
public:
    struct Presented {
        AlertRequest request;
        QPointer<QWidget> window;
    };

    void present(const AlertRequest& request, QWidget* window, Answer answer) override
    {
        presented.append({request, window});
        if (!scriptedButtons.empty()) {
            const QString title = scriptedButtons.front();
            scriptedButtons.pop_front();
            answer(static_cast<int>(request.buttons.indexOf(title)));
            return;
        }
        pending.push_back(std::move(answer));
    }

    // Answers the oldest pending alert with the button of that title (-1 when none has it).
    bool answerPending(const QString& buttonTitle)
    {
        if (pending.empty()) {
            return false;
        }
        auto answer = std::move(pending.front());
        const AlertRequest request = presented.at(presented.size() - static_cast<qsizetype>(pending.size())).request;
        pending.pop_front();
        answer(static_cast<int>(request.buttons.indexOf(buttonTitle)));
        return true;
    }

    std::deque<QString> scriptedButtons;
    QList<Presented> presented;
    std::deque<Answer> pending;
};

// Installs a scripted alert service for a scope and restores the previous one afterwards.
class ScriptedAlerts {
public:
    ScriptedAlerts()
    {
        auto service = std::make_unique<ScriptedAlertService>();
        scripted_ = service.get();
        previous_ = AlertService::install(std::move(service));
    }
    ~ScriptedAlerts() { AlertService::install(std::move(previous_)); }
    ScriptedAlerts(const ScriptedAlerts&) = delete;
    ScriptedAlerts& operator=(const ScriptedAlerts&) = delete;

    ScriptedAlertService* operator->() const { return scripted_; }
    ScriptedAlertService& service() const { return *scripted_; }

private:
    ScriptedAlertService* scripted_ = nullptr;
    std::unique_ptr<AlertService> previous_;
};

} // namespace kestovane::test
