#pragma once

#include <QRect>
#include <QStyledItemDelegate>

namespace kestovane {

class SavedSegueListModel;

// Paints a saved segue's card: the category bar, up to three stacked thumbnails, the name, the
// chain of items (cut with a fade when it does not fit; the whole chain is its tooltip), the
// detail tags and the add button. The view hit-tests the add button with addButtonRect. Main
// thread only.
class SavedSegueCardDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kCardHeight = 93;
    static constexpr int kRowGap = 10;
    static constexpr int kListInset = 12;

    SavedSegueCardDelegate(const SavedSegueListModel& cards, QObject* parent = nullptr);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
        const QModelIndex& index) override;

    // The card inside a row of the list.
    static QRect cardRect(const QRect& row);
    static QRect addButtonRect(const QRect& row);
    static QRect chainRect(const QRect& row);

private:
    const SavedSegueListModel& m_cards;
};

} // namespace kestovane
