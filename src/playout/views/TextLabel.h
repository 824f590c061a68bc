#pragma once

#include <QFont>

class QColor;
class QLabel;
class QString;
class QWidget;

namespace kestovane {

// A label of plain text (titles come from outside) in a pixel size, weight and colour of its own.
QLabel* makeTextLabel(const QString& text, int pixelSize, QFont::Weight weight, const QColor& color, QWidget* parent);

} // namespace kestovane
