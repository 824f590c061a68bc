#pragma once

class QApplication;
class QPalette;

namespace kestovane {

// The application's one look: the Fusion style with a dark palette. Set once, before the first
// window is made.
void applyDarkAppearance(QApplication& application);
QPalette darkPalette();

// The image resource of the application's badge.
inline constexpr char kIconRedResource[] = ":/images/Icon_Red.svg";

} // namespace kestovane
