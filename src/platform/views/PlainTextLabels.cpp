/*
 * Switches labels still set to Qt::AutoText to plain text as their Polish event passes through an
 * application-wide event filter.
 */
#include "platform/views/PlainTextLabels.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>

namespace kestovane {

void PlainTextLabels::install(QApplication& application)
{
    // The application owns the filter, so it is deleted with it.
    application.installEventFilter(new PlainTextLabels(&application));
}

bool PlainTextLabels::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Polish) {
        if (auto* label = qobject_cast<QLabel*>(watched); label && label->textFormat() == Qt::AutoText) {
            label->setTextFormat(Qt::PlainText);
        }
    }
    return false;
}

} // namespace kestovane
