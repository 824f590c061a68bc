#pragma once

#include <QColor>
#include <QString>

class QLabel;
class QWidget;

// The text looks of the statistics sheet, on top of the wizard's labels. Main thread only.
namespace kestovane {
class WrappingTextLabel;
}

namespace kestovane::StatisticsText {

inline constexpr int kHeadline = 13;

// A small heading over a figure: caption size, semibold, secondary colour.
QLabel* captionHeading(const QString& text, QWidget* parent);
// A figure in the 18 px bold monospaced face ("62% / 38%", "14:00-15:00").
QLabel* figure(QWidget* parent);
// Caption text in the secondary colour that wraps anywhere it must and is never cut.
WrappingTextLabel* wrappingCaption(QWidget* parent);
// A card's title: headline size, semibold.
QLabel* headline(const QString& text, QWidget* parent);
// Sets the text colour of a label (or any widget that draws its text in the window-text colour).
void setColor(QWidget* label, const QColor& color);

} // namespace kestovane::StatisticsText
