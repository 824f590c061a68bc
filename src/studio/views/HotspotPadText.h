#pragma once

#include <QFont>
#include <QSizeF>
#include <QString>
#include <QStringList>

namespace kestovane {

// Text set to fit a box the way the pads want it: on up to `maxLines` lines, at the font's own
// size if it fits, else shrunk (to 72 % at the most), and only then cut with an ellipsis.
struct FittedText {
    QFont font;
    QStringList lines;
};

inline constexpr double kSmallestTextScale = 0.72;

FittedText fitText(const QString& text, const QFont& font, const QSizeF& box, int maxLines);

} // namespace kestovane
