/*
 * Appends library items to the end of the log and asks the operator about those the rules refuse.
 * An alert returns at once and its answer arrives later through a callback, so whatever the answer
 * needs is copied into that callback, and the engine is held through a QPointer in case it is gone
 * by then. addOne and addBatch end in one shared question, while addInTurn runs a chain in which
 * each answer starts the next step.
 */
#include "playout/views/RuleCheckedAdding.h"

#include "platform/views/AlertService.h"
#include "playout/AddToLogRules.h"
#include "playout/PlayoutEngine.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace kestovane {
namespace {

// Inserting at the index equal to the current size places the item last. No rules are consulted
// here, so callers check first or have the operator's consent.
void appendToLog(PlayoutEngine& engine, const PlayoutItem& item)
{
    engine.insertItem(item, static_cast<int>(engine.items().size()));
}

// Asks whether to add the refused items anyway; "Add Anyway" appends them in order.
void offerRefused(PlayoutEngine& engine, const QList<PlayoutItem>& refused, AlertRequest request, QWidget* window)
{
    request.style = AlertStyle::warning;
    request.buttons = {QStringLiteral("Add Anyway"), QStringLiteral("Cancel")};
    QPointer<PlayoutEngine> guarded(&engine);
    AlertService::shared().present(request, window, [guarded, refused](int button) {
        // The index follows the order of the buttons above, so 0 is "Add Anyway"; any other answer
        // leaves the log as it is.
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

void RuleCheckedAdding::addInTurn(PlayoutEngine& engine, const QList<PlayoutItem>& items, QWidget* window) const
{
    // Holds copies of all that the later steps need, because addInTurn has returned by the time an
    // answer comes.
    struct Turn {
        QPointer<PlayoutEngine> engine;
        QPointer<QWidget> window;
        QList<PlayoutItem> items;
        qsizetype next = 0;
        RuleCheckedAdding texts;
    };
    auto turn = std::make_shared<Turn>(Turn{&engine, window, items, 0, *this});
    // Each step adds items until one is refused, then waits for the operator's answer; the answer
    // takes the next step. Alerts do not block, so the loop cannot simply go on.
    auto step = std::make_shared<std::function<void()>>();
    *step = [turn, weakStep = std::weak_ptr<std::function<void()>>(step)] {
        while (turn->engine && turn->next < turn->items.size()) {
            // `next` moves on before the check, so the step taken after an answer starts with the
            // following item.
            const PlayoutItem& item = turn->items[turn->next++];
            const PlayoutEngine::RuleCheckedInsertion result = turn->engine->appendItemCheckingRules(item, false);
            if (result.added) {
                continue;
            }
            AlertRequest request;
            request.title = turn->texts.refusedTitle;
            request.text = result.message.value_or(turn->texts.refusedFallback) + QStringLiteral("\nAdd anyway?");
            request.style = AlertStyle::warning;
            request.buttons = {QStringLiteral("Add Anyway"), QStringLiteral("Cancel")};
            // The function refers to itself weakly, since a strong reference would form a cycle
            // and never be freed. The open alert's callback holds the strong one that keeps the
            // chain alive between steps.
            const std::shared_ptr<std::function<void()>> keep = weakStep.lock();
            AlertService::shared().present(request, turn->window, [turn, item, keep](int button) {
                if (button == 0 && turn->engine) {
                    appendToLog(*turn->engine, item);
                }
                // Runs after either answer: declining skips this item only, not the rest.
                if (keep) {
                    (*keep)();
                }
            });
            return;
        }
    };
    (*step)();
}

void RuleCheckedAdding::addBatch(PlayoutEngine& engine, const QList<PlayoutItem>& items, QWidget* window) const
{
    QList<PlayoutItem> refused;
    std::optional<QString> firstMessage;
    for (const PlayoutItem& item : items) {
        // Reads the engine's items afresh each time round, so an item just appended counts against
        // the ones after it.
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
    // With 2 of 5 refused and the noun "tracks" it begins "2 of 5 tracks were blocked." Only the
    // first refusal's message is quoted.
    request.text = QStringLiteral("%1 of %2 %3 were blocked. %4\nAdd the blocked %3 anyway?")
                       .arg(QString::number(refused.size()), QString::number(items.size()), batchNoun,
                           firstMessage.value_or(batchFallback));
    // Items accepted here land after the whole batch: if B of A, B, C is refused, the log ends A,
    // C, B.
    offerRefused(engine, refused, request, window);
}

} // namespace kestovane
