/*
 * Builds separator lines for layouts, all in the one colour from dividerColor.
 */
#include "platform/views/Divider.h"

#include "platform/views/NamedColor.h"

#include <QFrame>
#include <QVBoxLayout>

namespace kestovane {

QColor dividerColor()
{
    return namedColor(NamedColor::tertiaryLabel, 0.5);
}

QFrame* makeDivider(QWidget* parent, Qt::Orientation orientation)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(orientation == Qt::Vertical ? QFrame::VLine : QFrame::HLine);
    // HexArgb keeps the alpha in the style sheet text; plain name() would drop it.
    line->setStyleSheet(QStringLiteral("color: %1;").arg(dividerColor().name(QColor::HexArgb)));
    return line;
}

// The returned widget is the holder, so hiding it removes the margins too. A vertical inset of 6
// makes it 6 + 1 + 6 = 13 pixels high.
QWidget* makeInsetDivider(QWidget* parent, int horizontalInset, int verticalInset)
{
    auto* holder = new QWidget(parent);
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(horizontalInset, verticalInset, horizontalInset, verticalInset);
    auto* line = new QFrame(holder);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(dividerColor().name(QColor::HexArgb)));
    layout->addWidget(line);
    return holder;
}

} // namespace kestovane
