#include "platform/views/AlertService.h"

#include <QAbstractButton>
#include <QHash>
#include <QPointer>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

namespace kestovane {
namespace {

std::unique_ptr<AlertService>& installedService()
{
    static std::unique_ptr<AlertService> service = std::make_unique<MessageBoxAlertService>();
    return service;
}

QMessageBox::Icon iconFor(AlertStyle style)
{
    switch (style) {
    case AlertStyle::warning:
        return QMessageBox::Warning;
    case AlertStyle::critical:
        return QMessageBox::Critical;
    case AlertStyle::informational:
        break;
    }
    return QMessageBox::Information;
}

QWidget* raisedWindowFor(QWidget* window)
{
    QWidget* target = window ? window->window() : QApplication::activeWindow();
    if (target) {
        target->raise();
        target->activateWindow();
    }
    return target;
}

} // namespace

AlertService& AlertService::shared()
{
    return *installedService();
}

std::unique_ptr<AlertService> AlertService::install(std::unique_ptr<AlertService> service)
{
    auto previous = std::move(installedService());
    installedService() = service ? std::move(service) : std::make_unique<MessageBoxAlertService>();
    return previous;
}

void MessageBoxAlertService::present(const AlertRequest& request, QWidget* window, Answer answer)
{
    static QHash<QString, QPointer<QMessageBox>> shownByKey;
    if (!request.replaceKey.isEmpty()) {
        if (QPointer<QMessageBox> shown = shownByKey.take(request.replaceKey)) {
            shown->done(-1);
        }
    }
    auto* box = new QMessageBox(raisedWindowFor(window));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    box->setIcon(iconFor(request.style));
    box->setTextFormat(Qt::PlainText);
    box->setText(request.title);
    box->setInformativeText(request.text);
    box->setWindowTitle(request.title);
    QList<QAbstractButton*> buttons;
    for (const QString& title : request.buttons) {
        buttons.append(box->addButton(title, buttons.isEmpty() ? QMessageBox::AcceptRole : QMessageBox::RejectRole));
    }
    if (!buttons.isEmpty()) {
        box->setDefaultButton(qobject_cast<QPushButton*>(buttons.first()));
    }
    if (!request.replaceKey.isEmpty()) {
        shownByKey.insert(request.replaceKey, box);
    }
    QObject::connect(box, &QMessageBox::finished, box, [box, buttons, answer = std::move(answer)](int) {
        const int chosen = static_cast<int>(buttons.indexOf(box->clickedButton()));
        if (answer) {
            answer(chosen);
        }
    });
    box->open();
}

} // namespace kestovane
