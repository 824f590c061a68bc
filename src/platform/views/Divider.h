#pragma once

#include <QColor>
#include <Qt>

class QFrame;
class QWidget;

namespace kestovane {

// A hairline between parts of a view, in the faint grey every divider of the application takes.
QFrame* makeDivider(QWidget* parent, Qt::Orientation orientation = Qt::Horizontal);

// A horizontal hairline inside margins, as sidebars set their groups apart.
QWidget* makeInsetDivider(QWidget* parent, int horizontalInset, int verticalInset);
// The colour of that hairline, for dividers a delegate paints itself.
QColor dividerColor();

} // namespace kestovane
