#include "platform/views/Divider.h"

#include "platform/views/NamedColor.h"

#include <QFrame>

namespace kestovane {

QColor dividerColor()
{
    return namedColor(NamedColor::tertiaryLabel, 0.5);
}

QFrame* makeDivider(QWidget* parent, Qt::Orientation orientation)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(orientation == Qt::Vertical ? QFrame::VLine : QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: %1;").arg(dividerColor().name(QColor::HexArgb)));
    return line;
}

} // namespace kestovane
