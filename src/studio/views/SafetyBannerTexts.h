#pragma once

#include "studio/OnAirSafetyLevel.h"

#include <QColor>
#include <QString>

namespace kestovane {

// What the safety banner writes in its pill, chips and dead-air row, and how a check level looks.
namespace SafetyBannerTexts {

// The program level (0...1) as a whole percentage, "No feed" while the watch hears no blocks,
// "No device" while no output device takes the program (the mix is heard before the device).
QString programChipValue(float level, bool feedStale, bool noDevice = false);
QString broadcastChipValue(bool isStreaming, bool isConnecting);
QString recordingChipValue(bool isRecording);
// "Dead air: 3s": whole seconds, halves away from zero.
QString deadAirText(double seconds);

QString levelTitle(OnAirSafetyLevel level);
QString levelSymbol(OnAirSafetyLevel level);
QColor levelColor(OnAirSafetyLevel level);

} // namespace SafetyBannerTexts

} // namespace kestovane
