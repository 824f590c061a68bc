#pragma once

#include <QSize>

class QDialog;
class QFrame;
class QString;
class QVBoxLayout;
class QWidget;

namespace kestovane {

// The dark look the sheets share: the panel background, primary text, control-coloured fields
// and buttons, and faint placeholders.
void applySheetPalette(QWidget& sheet);
// A one-pixel line of faint white between a sheet's header and its body.
QFrame* makeSheetDivider(QWidget* parent);
// Sets up a window-modal sheet in the shared look: its title, smallest and first size, and a
// column that starts with `header` over a divider. The body goes into the returned column.
QVBoxLayout* beginSheet(QDialog& sheet, const QString& title, QSize smallest, QSize first, QWidget* header);

} // namespace kestovane
