#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

class QDropEvent;

#include <memory>
#include <optional>

namespace kestovane {

class PlayoutEngine;
struct PlayoutItem;

// Puts what was dropped on the log into the engine: a row of the log itself (moved), a saved
// segue (its items inserted) or one library item (checked against the add-to-log rules; a refusal
// asks "Cannot add track" with "Add Anyway" through the alert service). Each dropped item goes
// where the previous one left off.
//
// A drop is handled on the next turn of the event loop, never inside the drop event, so the
// question is asked outside the platform's drag. Each step reads the log from the engine again,
// because playback may move on while the question is up. Main thread only.
class PlayoutLogDropHandler final : public QObject {
    Q_OBJECT
public:
    // Questions are shown in front of `window`'s window.
    PlayoutLogDropHandler(PlayoutEngine& engine, QWidget& window);

    // The data of each dropped item in drop order (empty data: an item without plain text) and
    // the gap between rows the drop landed on (0: before the first row). Returns at once.
    void insertDroppedProviders(QList<QByteArray> dropped, int position);

    // For the log's drop targets: a drag enter or move is accepted when it brings plain text.
    static void acceptPlainText(QDropEvent& event);
    // A drop's plain text, the drop accepted; empty (and not accepted) without plain text.
    static QByteArray takePlainText(QDropEvent& event);

private:
    struct Drop {
        QList<QByteArray> dropped;
        int next = 0;
        int position = 0;
    };

    // Handles the drop's items from `next` on until one needs the operator's answer.
    void handleRemaining(const std::shared_ptr<Drop>& drop);
    // The position for the next item, or none while the operator is asked about this one.
    std::optional<int> handlePlayoutDrop(const std::shared_ptr<Drop>& drop, const QByteArray& data);
    int insertAnyway(const PlayoutItem& item, int at);
    int cappedAtCount(int position) const;

    PlayoutEngine& m_engine;
    QPointer<QWidget> m_window;
};

} // namespace kestovane
