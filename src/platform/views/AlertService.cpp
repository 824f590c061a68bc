#include "platform/views/AlertService.h"
#include "platform/views/TypeScale.h"

#include "platform/views/ShownAsWritten.h"

#include <QAbstractButton>
#include <QHash>
#include <QPointer>
#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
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

// The message box's own labels guess between plain and rich text, and only the main text has a
// setting for it: the informative text is made plain where it is drawn, so a title such as
// "<b>Bold</b> Song" reads as written and no link in outside text is ever live.
void showTextsPlain(QMessageBox& box)
{
    for (QLabel* label : box.findChildren<QLabel*>()) {
        if (label->text() == box.text() || label->text() == box.informativeText()) {
            label->setTextFormat(Qt::PlainText);
            label->setOpenExternalLinks(false);
            label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        }
    }
}

// A message box sizes itself to its texts whenever its layout changes and leaves only a little
// room for its title: the window manager's title bar cuts a longer title short ("Quit
// Kestovane?"). This one widens itself after each of those passes to the title in a bold face
// plus the title bar's buttons and margins.
class TitledMessageBox final : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    bool event(QEvent* event) override
    {
        const bool handled = QMessageBox::event(event);
        if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show) {
            makeRoomForTitle();
        }
        return handled;
    }

private:
    void makeRoomForTitle()
    {
        QFont titleFont = TypeScale::scaled(font(), 1.1);
        titleFont.setBold(true);
        const int needed = QFontMetrics(titleFont).horizontalAdvance(windowTitle()) + AlertService::kTitleBarAllowance;
        if (width() < needed) {
            setFixedWidth(needed);
        }
    }
};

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
    auto* box = new TitledMessageBox(raisedWindowFor(window));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    box->setIcon(iconFor(request.style));
    box->setTextFormat(Qt::PlainText);
    box->setText(request.title);
    box->setInformativeText(request.text);
    box->setWindowTitle(request.title);
    showTextsPlain(*box);
    QList<QAbstractButton*> buttons;
    for (const QString& title : request.buttons) {
        buttons.append(box->addButton(shownAsWritten(title), buttons.isEmpty() ? QMessageBox::AcceptRole : QMessageBox::RejectRole));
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
