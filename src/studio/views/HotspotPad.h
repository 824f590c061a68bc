#pragma once

#include "studio/HotspotSlot.h"

#include <QWidget>

#include <functional>

class QMenu;

namespace kestovane {

struct PlayoutDragPayload;

// One pad of the hotspot wall, painted: its colour tile, a progress bar while it sounds, the
// title, the item on it, its volume and secondary action. A click plays it (an empty pad ignores
// clicks), the context menu offers the secondary action, "Edit Audio" and "Clear Audio", and a
// library item dropped on it (a drag payload as plain text) is handed on. The pad decides
// nothing itself: the wall gives it the record, the state and the actions. Main thread only.
class HotspotPad final : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> onPrimary;
        std::function<void()> onSecondary;
        std::function<void()> onEdit;
        std::function<void()> onClear;
        std::function<void(const PlayoutDragPayload&)> onDropPayload;
    };

    HotspotPad(HotspotSlot slot, Actions actions, QWidget* parent = nullptr);

    const HotspotSlot& slot() const { return m_slot; }
    void setSlot(const HotspotSlot& slot);
    bool isPlaying() const { return m_isPlaying; }
    void setPlaying(bool playing);
    double progress() const { return m_progress; }
    // Repaints only while the pad sounds and the value changed.
    void setProgress(double progress);
    bool isDropTarget() const { return m_isDropTarget; }

    // The context menu, its actions wired to the pad's (the caller owns it).
    QMenu* makeContextMenu(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void applyAccessibility();
    void setDropTarget(bool target);

    HotspotSlot m_slot;
    Actions m_actions;
    bool m_isPlaying = false;
    double m_progress = 0;
    bool m_isDropTarget = false;
};

} // namespace kestovane
