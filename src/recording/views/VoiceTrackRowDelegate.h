#pragma once

#include <QStyledItemDelegate>
#include <QUuid>

namespace kestovane {

// Draws one take of the voice-track sheet's list as a card: status symbol, title, detail line and
// the preview button at the right, highlighted when it is the current take. A press on the
// button asks for the take's preview; a press elsewhere is left to the view (it selects).
class VoiceTrackRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 54;
    static constexpr int kButtonSize = 22;

    using QStyledItemDelegate::QStyledItemDelegate;

    // Where the preview button of a row drawn in `rowRect` sits.
    static QRect previewButtonRect(const QRect& rowRect);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
        const QModelIndex& index) override;

signals:
    void previewRequested(const QUuid& trackID);
};

} // namespace kestovane
