/*
 * Turns the raw data of dropped items into engine moves and insertions, one item after another.
 * insertDroppedProviders() packs the items into a shared Drop and queues the work;
 * handleRemaining() then loops, taking from handlePlayoutDrop() the position for the next item.
 * When the rules refuse an item the loop ends, and the alert's callback stores a position in the
 * same Drop and starts the loop again.
 */
#include "playout/views/PlayoutLogDropHandler.h"

#include "platform/views/AlertService.h"
#include "playout/LibraryDropPayload.h"
#include "playout/PlayoutEngine.h"
#include "playout/views/PlayoutLogReorderPayload.h"

#include <QDropEvent>
#include <QMetaObject>
#include <QMimeData>

#include <algorithm>

namespace kestovane {

// The window owns the handler as its QObject parent; the engine is held by reference and must
// outlive it.
PlayoutLogDropHandler::PlayoutLogDropHandler(PlayoutEngine& engine, QWidget& window)
    : QObject(&window)
    , m_engine(engine)
    , m_window(&window)
{
}

void PlayoutLogDropHandler::insertDroppedProviders(QList<QByteArray> dropped, int position)
{
    if (dropped.isEmpty()) {
        return;
    }
    auto drop = std::make_shared<Drop>();
    drop->dropped = std::move(dropped);
    drop->position = position;
    QMetaObject::invokeMethod(this, [this, drop] {
        // Clamped when the work runs, not when it is queued, as the log may have changed
        // meanwhile: gap 9 in a log of 4 becomes 4.
        drop->position = std::clamp(drop->position, 0, int(m_engine.items().size()));
        handleRemaining(drop);
    }, Qt::QueuedConnection);
}

void PlayoutLogDropHandler::acceptPlainText(QDropEvent& event)
{
    if (!dragPayloadData(*event.mimeData()).isEmpty()) {
        event.acceptProposedAction();
    }
}

QByteArray PlayoutLogDropHandler::takePlainText(QDropEvent& event)
{
    QByteArray data = dragPayloadData(*event.mimeData());
    if (!data.isEmpty()) {
        event.acceptProposedAction();
    }
    return data;
}

void PlayoutLogDropHandler::handleRemaining(const std::shared_ptr<Drop>& drop)
{
    while (drop->next < drop->dropped.size()) {
        // Advanced before handling, so that resuming after a question starts with the following
        // item and does not repeat this one.
        const QByteArray data = drop->dropped.at(drop->next++);
        if (data.isEmpty()) {
            continue;
        }
        const std::optional<int> next = handlePlayoutDrop(drop, data);
        if (!next) {
            return; // the answer to the question goes on with the rest
        }
        drop->position = *next;
    }
}

int PlayoutLogDropHandler::cappedAtCount(int position) const
{
    // A move adds no row, so position + 1 can pass the end: after a move to gap 5 in a log of 5,
    // min(6, 5) gives 5.
    return std::min(position, int(m_engine.items().size()));
}

std::optional<int> PlayoutLogDropHandler::handlePlayoutDrop(const std::shared_ptr<Drop>& drop, const QByteArray& data)
{
    const int position = drop->position;
    if (const std::optional<PlayoutLogReorderPayload> reorder = PlayoutLogReorderPayload::recognise(data)) {
        m_engine.moveItem(reorder->itemID, position);
        return cappedAtCount(position + 1);
    }
    const std::optional<LibraryDropPayload> payload = decodeLibraryDropPayload(data);
    if (!payload) {
        return position;
    }
    if (const auto* segue = std::get_if<SavedSegueDragPayload>(&*payload)) {
        // Counting goes on from the index the engine answers, which need not be the requested one:
        // 3 items inserted at 4 make the next position 7.
        const int at = m_engine.insertionIndex(position);
        m_engine.insertSnapshotItems(segue->items, at);
        return cappedAtCount(at + int(segue->items.size()));
    }
    const std::optional<PlayoutItem> item = makePlayoutItem(std::get<PlayoutDragPayload>(*payload));
    if (!item) {
        return position;
    }
    const int at = m_engine.insertionIndex(position);
    const PlayoutEngine::RuleCheckedInsertion checked = m_engine.insertItemCheckingRules(*item, at, false);
    if (checked.added) {
        return cappedAtCount(at + 1);
    }
    AlertRequest request;
    request.title = QStringLiteral("Cannot add track");
    request.text = checked.message.value_or(QStringLiteral("Rule prevented adding this track."))
        + QStringLiteral("\nAdd anyway?");
    request.buttons = {QStringLiteral("Add Anyway"), QStringLiteral("Cancel")};
    request.style = AlertStyle::warning;
    // The answer may come after the handler is gone, so the callback holds a guarded pointer and
    // its own copy of the item.
    QPointer<PlayoutLogDropHandler> self(this);
    AlertService::shared().present(request, m_window ? m_window->window() : nullptr,
        [self, drop, item = *item, at](int button) {
            if (!self) {
                return;
            }
            // Button 0 is "Add Anyway", the first in the list; with another answer the next item
            // takes this one's place.
            drop->position = button == 0 ? self->insertAnyway(item, at) : at;
            self->handleRemaining(drop);
        });
    return std::nullopt;
}

int PlayoutLogDropHandler::insertAnyway(const PlayoutItem& item, int at)
{
    // The rules were asked already; the operator overrides them.
    m_engine.insertItem(item, m_engine.insertionIndex(at));
    return cappedAtCount(at + 1);
}

} // namespace kestovane
