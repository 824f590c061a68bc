#pragma once

class QFrame;
class QWidget;

namespace kestovane {

// The dark look the sheets share: the panel background, primary text, control-coloured fields
// and buttons, and faint placeholders.
void applySheetPalette(QWidget& sheet);
// A one-pixel line of faint white between a sheet's header and its body.
QFrame* makeSheetDivider(QWidget* parent);

} // namespace kestovane
