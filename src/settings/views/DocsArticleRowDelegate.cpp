/*
 * Measures and draws the rows of an article list, breaking the text the same way in both passes.
 * sizeHint takes the text width from the view's viewport and paint from the rectangle it is
 * handed; each then splits the title and the optional summary with wrappedLines and stacks them by
 * linesHeight. The reserved height therefore fits the drawn lines as long as the two widths agree,
 * so a change to padding, gap or fonts has to reach both methods.
 */
#include "settings/views/DocsArticleRowDelegate.h"

#include "platform/views/NamedColor.h"
#include "platform/views/TypeScale.h"
#include "settings/DocsArticleListModel.h"
#include "settings/views/SettingsRows.h"

#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace kestovane {
namespace {

constexpr int kHorizontalPadding = 10;
constexpr int kVerticalPadding = 8;
constexpr int kLineGap = 3;
constexpr double kCornerRadius = 8;

int linesHeight(const QStringList& lines, const QFont& font)
{
    // The step per line is the one drawLines uses, so a block's measured height is the distance
    // its lines advance.
    return int(lines.size()) * QFontMetrics(font).lineSpacing();
}

void drawLines(QPainter& painter, const QStringList& lines, const QFont& font, const QColor& color, QPoint topLeft, int width)
{
    painter.setFont(font);
    painter.setPen(color);
    const QFontMetrics metrics(font);
    for (int i = 0; i < lines.size(); ++i) {
        const QRect line(topLeft.x(), topLeft.y() + i * metrics.lineSpacing(), width, metrics.lineSpacing());
        painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, lines[i]);
    }
}

} // namespace

DocsArticleRowDelegate::DocsArticleRowDelegate(QListView* view)
    : QStyledItemDelegate(view)
    , m_view(view)
{
}

QFont DocsArticleRowDelegate::titleFont()
{
    return SettingsRows::fontOf(12, QFont::DemiBold);
}

QFont DocsArticleRowDelegate::summaryFont()
{
    return TypeScale::font(TypeScale::caption);
}

QStringList DocsArticleRowDelegate::wrappedLines(const QString& text, const QFont& font, int width, int maxLines)
{
    QString flat = text;
    // A line break counts as a space here, so it cannot use up one of the few lines a row has.
    flat.replace(u'\n', u' ');
    QTextLayout layout(flat, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        // The width has to be set before the next createLine: it decides how much text this line
        // takes and so where the next one starts.
        line.setLineWidth(width);
        // The last allowed line gets all the remaining text, not just its own share, so the
        // ellipsis appears only when the rest does not fit. With maxLines 2 this happens once one
        // line is stored.
        if (lines.size() == maxLines - 1) {
            const QString rest = flat.mid(line.textStart());
            lines.append(QFontMetrics(font).elidedText(rest, Qt::ElideRight, width));
            break;
        }
        lines.append(flat.mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
    // The result holds at least one line, so an empty title still takes up the height of one.
    if (lines.isEmpty()) {
        lines.append(QString());
    }
    return lines;
}

int DocsArticleRowDelegate::textWidth() const
{
    const int rowWidth = m_view->viewport()->width() - 2 * m_view->spacing();
    // The spacing and the padding are each taken off on both sides: a viewport of 260 with a
    // spacing of 3 gives a row of 254 and a text width of 234. The floor of 40 keeps the width
    // positive while the view is very narrow or not laid out yet.
    return std::max(40, rowWidth - 2 * kHorizontalPadding);
}

QSize DocsArticleRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    const int width = textWidth();
    int height = 2 * kVerticalPadding + linesHeight(wrappedLines(index.data().toString(), titleFont(), width), titleFont());
    const QVariant summary = index.data(DocsArticleListModel::summaryRole);
    if (summary.isValid()) {
        // With line spacings of 15 and 14, a one-line title and a two-line summary give 16 + 15 +
        // 3 + 28 = 62.
        height += kLineGap + linesHeight(wrappedLines(summary.toString(), summaryFont(), width), summaryFont());
    }
    return {width + 2 * kHorizontalPadding, height};
}

void DocsArticleRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The view's painter is shared between rows, so the font, pen and render hint set below must
    // not leak out.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Selection is read from the model's role and not from option.state, so the pill does not
    // depend on the view's own selection.
    const bool selected = index.data(DocsArticleListModel::selectedRole).toBool();
    if (selected) {
        QPainterPath pill;
        pill.addRoundedRect(QRectF(option.rect), kCornerRadius, kCornerRadius);
        painter->fillPath(pill, namedColor(NamedColor::accent, 0.14));
    }
    const int width = option.rect.width() - 2 * kHorizontalPadding;
    QPoint topLeft = option.rect.topLeft() + QPoint(kHorizontalPadding, kVerticalPadding);
    const QStringList title = wrappedLines(index.data().toString(), titleFont(), width);
    drawLines(*painter, title, titleFont(), namedColor(selected ? NamedColor::primaryLabel : NamedColor::secondaryLabel),
        topLeft, width);
    const QVariant summary = index.data(DocsArticleListModel::summaryRole);
    if (summary.isValid()) {
        topLeft.ry() += linesHeight(title, titleFont()) + kLineGap;
        drawLines(*painter, wrappedLines(summary.toString(), summaryFont(), width), summaryFont(),
            namedColor(NamedColor::secondaryLabel), topLeft, width);
    }
    painter->restore();
}

} // namespace kestovane
