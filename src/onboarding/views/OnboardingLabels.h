#pragma once

#include <QFont>
#include <QString>

class QLabel;
class QPushButton;
class QWidget;

// The text and button looks shared by the wizard and its sheets. Main thread only.
namespace kestovane::OnboardingLabels {

// Text sizes in pixels, after the platform's text styles.
inline constexpr int kCaption = 11;
inline constexpr int kCallout = 12;
inline constexpr int kBody = 13;
inline constexpr int kTitle3 = 15;

// Plain text (never rich text) in the given size and weight.
QLabel* text(const QString& text, int pixelSize, QWidget* parent, QFont::Weight weight = QFont::Normal);
// Plain text in the secondary label colour, wrapping.
QLabel* secondary(const QString& text, int pixelSize, QWidget* parent);
// A symbol `size` pixels square in `color`, in a label of `frameWidth` (the symbol's size when 0).
QLabel* symbol(const QString& name, int size, const QColor& color, QWidget* parent, int frameWidth = 0);
// The bordered, accent-filled look of a window's main button.
void makeProminent(QPushButton* button);

} // namespace kestovane::OnboardingLabels
