#pragma once

#include "platform/views/CategoryRowDelegate.h"

namespace kestovane {

// Paints one cell of the imaging table over the row's layers: the category tint, the selection
// or hover fill, and a bar in the category colour along the row's leading edge.
class ImagingCartRowDelegate final : public CategoryRowDelegate {
    Q_OBJECT
public:
    using CategoryRowDelegate::CategoryRowDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace kestovane
