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
// the test calls answerPending. An alert with a replace key closes a pending one of the same key
// (its answer gets -1), as the real service does. Install it with ScriptedAlerts for the test's
// lifetime.
class ScriptedAlertService final : public AlertService {
public:
    struct Presented {
        AlertRequest request;
        QPointer<QWidget> window;
    };

    void present(const AlertRequest& request, QWidget* window, Answer answer) override
    {
        if (!request.replaceKey.isEmpty()) {
            dismissPending(request.replaceKey);
        }
        presented.append({request, window});
        if (!scriptedButtons.empty()) {
            const QString title = scriptedButtons.front();
            scriptedButtons.pop_front();
            answer(static_cast<int>(request.buttons.indexOf(title)));
            return;
        }
        pending.push_back({request, std::move(answer)});
    }

    // Answers the oldest pending alert with the button of that title (-1 when none has it).
    bool answerPending(const QString& buttonTitle)
    {
        if (pending.empty()) {
            return false;
        }
        PendingAlert alert = std::move(pending.front());
        pending.pop_front();
        alert.answer(static_cast<int>(alert.request.buttons.indexOf(buttonTitle)));
        return true;
    }

    // Closes the pending alerts of a replace key; their answers get -1.
    void dismissPending(const QString& replaceKey)
    {
        for (auto it = pending.begin(); it != pending.end();) {
            if (it->request.replaceKey != replaceKey) {
                ++it;
                continue;
            }
            Answer answer = std::move(it->answer);
            it = pending.erase(it);
            ++replaced;
            answer(-1);
        }
    }

    struct PendingAlert {
        AlertRequest request;
        Answer answer;
    };

    std::deque<QString> scriptedButtons;
    QList<Presented> presented;
    std::deque<PendingAlert> pending;
    int replaced = 0;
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
