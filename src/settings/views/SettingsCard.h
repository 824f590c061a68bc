#pragma once

class QHBoxLayout;
class QString;
class QVBoxLayout;
class QWidget;

namespace kestovane {

class RoundedPanel;

// A card of a settings page: the panel colour with rounded corners (radius 12) and a faint white
// outline, 14 px of padding, and a column with 12 px between its parts, headed by the symbol and
// title when a title is given.
namespace SettingsCard {

RoundedPanel* make(const QString& symbol, const QString& title);
// The card's column, to add rows to.
QVBoxLayout* column(RoundedPanel* card);
// A horizontal row of `spacing`, without margins, in a widget of its own.
QWidget* row(int spacing, QHBoxLayout*& layout);

} // namespace SettingsCard

} // namespace kestovane
