/*
 * Keeps the style's own width hint and replaces only the height, for every index.
 */
#include "platform/views/CategoryRowDelegate.h"

namespace kestovane {

QSize CategoryRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), kRowHeight);
}

} // namespace kestovane
