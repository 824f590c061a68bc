#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace kestovane {

// One text style of the views: a size in pixels, a weight, and whether figures are set in the
// fixed-width face so that running digits (times, counts) do not jitter.
struct TextStyle {
    int pixelSize = 13;
    QFont::Weight weight = QFont::Normal;
    bool monospacedDigits = false;

    constexpr TextStyle weighted(QFont::Weight newWeight) const { return {pixelSize, newWeight, monospacedDigits}; }
    constexpr TextStyle digits() const { return {pixelSize, weight, true}; }
};

// The type scale every view draws its text with, after the platform's text styles, and the one
// place that turns a style into a font or a plain-text label. Main thread only.
namespace TypeScale {

inline constexpr TextStyle caption2{10};
inline constexpr TextStyle caption{11};
inline constexpr TextStyle callout{12};
inline constexpr TextStyle body{13};
inline constexpr TextStyle headline{13, QFont::DemiBold};
inline constexpr TextStyle title3{15};

// The fixed-width face the views set figures in: DejaVu Sans Mono where it is installed (nearly
// every Linux desktop has it), so digits take the same room on every machine whichever face the
// desktop names as its monospace (some are a few pixels taller a line, enough to push the studio
// past a laptop screen); the desktop's own fixed face otherwise.
QFont fixedWidthFont();
// The style's font: the fixed-width face for digits, else `base` (the widget's own font).
QFont font(const TextStyle& style, const QFont& base = QFont());
// `base` at `factor` times its size, whether its size is set in pixels or in points.
QFont scaled(const QFont& base, double factor);
// Plain text (never rich text) in the style, in the palette's text colour.
QLabel* label(const QString& text, const TextStyle& style, QWidget* parent);
// Plain text in the style and colour.
QLabel* label(const QString& text, const TextStyle& style, const QColor& color, QWidget* parent);
// Wrapping plain text in the style, in the secondary label grey.
QLabel* secondaryLabel(const QString& text, const TextStyle& style, QWidget* parent);
// Wrapping plain text in the style, in the widget's own text colour at 60% (the secondary look
// of windows that keep the system palette).
QLabel* fadedLabel(const QString& text, const TextStyle& style, QWidget* parent);
// Paints the widget's text (and, for text fields, its entered text) in `color`.
void setTextColor(QWidget* widget, const QColor& color);

} // namespace TypeScale

} // namespace kestovane
