#pragma once

#include "platform/views/CategoryRowDelegate.h"

namespace kestovane {

// Paints one cell of the Voice Tracks take table over the row's layers: the category tint at
// 12 %, the selection (30 % for the focused take, 20 % for the others) or the 4 % hover wash, and
// a 3-pixel bar in the category colour along the row's leading edge.
class VoiceTrackTakeRowDelegate final : public CategoryRowDelegate {
    Q_OBJECT
public:
    using CategoryRowDelegate::CategoryRowDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace kestovane
