/*
 * Appends items to the end of the playout log under its rules, and asks the user about those the
 * rules refuse. Accepted items go in at once; the refused ones are handed together to one warning
 * alert, whose first button appends them with no second rule check. The answer arrives in a
 * callback that keeps its own copy of the refused items.
 */
#include "library/views/RuleCheckedAdding.h"

#include "platform/views/AlertService.h"
#include "playout/AddToLogRules.h"
#include "playout/PlayoutEngine.h"

#include <QPointer>

namespace kestovane {
namespace {

void appendToLog(PlayoutEngine& engine, const PlayoutItem& item)
{
    engine.insertItem(item, static_cast<int>(engine.items().size()));
}

// Asks whether to add the refused items anyway; "Add Anyway" appends them in order.
void offerRefused(PlayoutEngine& engine, const QList<PlayoutItem>& refused, AlertRequest request, QWidget* window)
{
    request.style = AlertStyle::warning;
    request.buttons = {QStringLiteral("Add Anyway"), QStringLiteral("Cancel")};
    // The engine may be destroyed before the user answers; the pointer is then null and nothing is
    // added.
    QPointer<PlayoutEngine> guarded(&engine);
    AlertService::shared().present(request, window, [guarded, refused](int button) {
        if (button != 0 || !guarded) {
            return;
        }
        for (const PlayoutItem& item : refused) {
            appendToLog(*guarded, item);
        }
    });
}

} // namespace

void RuleCheckedAdding::addOne(PlayoutEngine& engine, const PlayoutItem& item, QWidget* window) const
{
    const PlayoutEngine::RuleCheckedInsertion result = engine.appendItemCheckingRules(item, false);
    if (result.added) {
        return;
    }
    AlertRequest request;
    request.title = refusedTitle;
    request.text = result.message.value_or(refusedFallback) + QStringLiteral("\nAdd anyway?");
    offerRefused(engine, {item}, request, window);
}

void RuleCheckedAdding::addBatch(PlayoutEngine& engine, const QList<PlayoutItem>& items, QWidget* window) const
{
    QList<PlayoutItem> refused;
    std::optional<QString> firstMessage;
    for (const PlayoutItem& item : items) {
        // The log is read again for each item, so items appended earlier in this batch count in
        // the check while refused ones do not.
        const std::optional<QString> message = validatePlayoutRules(item, engine.items(), engine.playHistory());
        if (!message) {
            appendToLog(engine, item);
            continue;
        }
        if (refused.isEmpty()) {
            firstMessage = message;
        }
        refused.append(item);
    }
    if (refused.isEmpty()) {
        return;
    }
    AlertRequest request;
    request.title = batchTitle;
    // With 2 of 5 items refused the text opens "2 of 5" and quotes only the first refusal's
    // message.
    request.text = QStringLiteral("%1 of %2 %3 were blocked. %4\nAdd the blocked %3 anyway?")
                       .arg(QString::number(refused.size()), QString::number(items.size()), batchNoun,
                           firstMessage.value_or(batchFallback));
    offerRefused(engine, refused, request, window);
}

} // namespace kestovane
