#pragma once

#include <QByteArray>
#include <QList>
#include <QWidget>

#include <functional>

namespace kestovane {

// What the log panel shows instead of the list while the log is empty: a symbol, "Playout Log
// Empty" and how to add the first item. Its whole area takes drops of plain text. Main thread only.
class PlayoutLogEmptyView final : public QWidget {
    Q_OBJECT
public:
    explicit PlayoutLogEmptyView(QWidget* parent = nullptr);

    // A drop of plain text, with the dropped data.
    std::function<void(QList<QByteArray> dropped)> onDrop;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

} // namespace kestovane
