#pragma once

class QApplication;
class QPalette;

namespace kestovane {

// The application's one look: the Fusion style with a dark palette. Set once, before the first
// window is made.
void applyDarkAppearance(QApplication& application);
QPalette darkPalette();

} // namespace kestovane
