#pragma once

#include "platform/views/NamedColor.h"

#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace kestovane {

// The plain-text labels of the track editor: a size in pixels, a weight and a named colour.
QLabel* makeEditorLabel(const QString& text, int pixelSize, QFont::Weight weight, NamedColor color, QWidget* parent);
// The monospaced system font of the editor's time texts.
QFont editorTimeFont(int pixelSize, QFont::Weight weight);
// Sets the colour a label or field draws its text in.
void setTextColor(QWidget* widget, const QColor& color);

} // namespace kestovane
