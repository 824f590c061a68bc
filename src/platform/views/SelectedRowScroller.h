#pragma once

#include <QObject>

#include <functional>

class QAbstractItemView;

namespace kestovane {

// Keeps the selected row of a table or list on screen: when the selection moves (arrow keys, a song chosen in
// the tools sheet) the row is scrolled into view; a selection whose row is not listed yet is
// scrolled to once the rows change and list it. A row already on screen does not move, so a
// click never makes the table jump. Main thread only.
class SelectedRowScroller final : public QObject {
    Q_OBJECT
public:
    // `selectedRow` gives the selected row, or -1 when none is selected or it is not listed.
    SelectedRowScroller(QAbstractItemView* table, std::function<int()> selectedRow, QObject* parent = nullptr);

    void selectionChanged();
    void rowsChanged();

private:
    void scroll();

    QAbstractItemView* m_table;
    std::function<int()> m_selectedRow;
    bool m_waitingForRow = false;
};

} // namespace kestovane
