/*
 * Scrolls a new selection into view at once, or when its row appears. Only a selection still
 * waiting reacts to rowsChanged(), so later row changes do not pull the view back.
 */
#include "platform/views/SelectedRowScroller.h"

#include <QAbstractItemView>

namespace kestovane {

SelectedRowScroller::SelectedRowScroller(QAbstractItemView* table, std::function<int()> selectedRow, QObject* parent)
    : QObject(parent), m_table(table), m_selectedRow(std::move(selectedRow))
{
}

void SelectedRowScroller::selectionChanged()
{
    m_waitingForRow = true;
    scroll();
}

void SelectedRowScroller::rowsChanged()
{
    if (m_waitingForRow) {
        scroll();
    }
}

void SelectedRowScroller::scroll()
{
    const int row = m_selectedRow();
    // Returning here leaves m_waitingForRow set: row 12 of 10 waits for the next rowsChanged().
    if (row < 0 || !m_table->model() || row >= m_table->model()->rowCount()) {
        return;
    }
    m_waitingForRow = false;
    m_table->scrollTo(m_table->model()->index(row, 0), QAbstractItemView::EnsureVisible);
}

} // namespace kestovane
