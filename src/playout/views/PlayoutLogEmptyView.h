#pragma once

#include <QWidget>

namespace kestovane {

// What the log panel shows instead of the list while the log is empty: a symbol, "Playout Log
// Empty" and how to add the first item. Main thread only.
class PlayoutLogEmptyView final : public QWidget {
    Q_OBJECT
public:
    explicit PlayoutLogEmptyView(QWidget* parent = nullptr);
};

} // namespace kestovane
