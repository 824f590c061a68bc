#pragma once

#include <QPalette>

class QCheckBox;
class QHBoxLayout;
class QPushButton;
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
// A row's symbol and semibold title in a fixed column, so the rows below one another line up.
QWidget* rowLabel(const QString& symbol, const QString& title, int width);
// A block: the row over a caption in the secondary grey, indented to stand under its slider.
QWidget* captionedBlock(QWidget* row, const QString& caption, int indent);
// Gives the role its colour while the widget is enabled; a disabled one keeps the faded look.
void tintEnabled(QWidget* widget, QPalette::ColorRole role, const QColor& color);
// A small button; a prominent one is filled with the accent colour.
QPushButton* smallButton(const QString& title, bool prominent = false);
// A checkbox whose title the card sets to its state ("On"/"Off", "Muted"/"Live").
QCheckBox* stateCheckBox(const QString& accessibleName);
// Shows the state and its title without writing it back.
void showChecked(QCheckBox* box, bool checked, const QString& title);

} // namespace SettingsCard

} // namespace kestovane
