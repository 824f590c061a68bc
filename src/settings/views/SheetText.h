#pragma once

#include "platform/views/NamedColor.h"

#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace kestovane {

// The text sizes and label making the library maintenance sheets share.
namespace SheetText {

inline constexpr double kCaption2Points = 9;
inline constexpr double kCaptionPoints = 10;
inline constexpr double kTitle3Points = 15;

QFont font(double points, QFont::Weight weight = QFont::Normal);
// Sets the widget's font and its text colour.
void style(QWidget* widget, double points, NamedColor color, QFont::Weight weight = QFont::Normal);
// A plain-text label in that style.
QLabel* label(const QString& text, double points, NamedColor color, QFont::Weight weight = QFont::Normal);

} // namespace SheetText
} // namespace kestovane
