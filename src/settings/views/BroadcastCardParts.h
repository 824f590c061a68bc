#pragma once

#include <QString>

class QGridLayout;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class QWidget;

namespace kestovane {

class RoundedPanel;

// The pieces the Broadcasting page's cards share: the card frame, the header label (a symbol and a
// title, 92 px wide), the labelled text field of the field grids, and the quiet updates that keep a
// field the operator is typing in untouched. Main thread.
namespace BroadcastCardParts {

// A settings card whose column (12 px between parts, 14 px padding) is returned in `column`.
RoundedPanel* card(QVBoxLayout*& column);
// The symbol and the 13 px semibold title, 108 px wide (room for "Connection").
QWidget* headerLabel(const QString& symbol, const QString& title, int width = 108);
// The caption over a text field with its placeholder; the field is returned in `field`.
QWidget* labeledTextField(const QString& label, const QString& placeholder, QLineEdit*& field);
// Sets the text unless the field already shows it, without announcing an edit.
void showText(QLineEdit* field, const QString& text);

} // namespace BroadcastCardParts

} // namespace kestovane
