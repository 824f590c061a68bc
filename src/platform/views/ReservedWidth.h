#pragma once

#include <QStringList>

class QPushButton;
class QWidget;

namespace kestovane {

// Room held for controls whose text or presence changes with a state, so that the change never
// moves the controls beside them under the operator's hand. Main thread only.
namespace ReservedWidth {

// Keeps the button at least as wide as it is with the widest of `texts`; call again after a
// change of its font or style sheet.
void holdForTexts(QPushButton& button, const QStringList& texts);
// Keeps the widget's room in its layout while it is hidden.
void keepWhenHidden(QWidget& widget);

} // namespace ReservedWidth

} // namespace kestovane
