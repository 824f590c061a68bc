#pragma once

#include "studio/OnAirSafetyLevel.h"

#include <QColor>
#include <QString>

namespace kestovane {

// What the safety banner writes in its pill, chips and dead-air row, and how a check level looks.
namespace SafetyBannerTexts {

// The program level (0...1) as a whole percentage, "No feed" while the watch hears no blocks.
QString programChipValue(float level, bool feedStale);
QString broadcastChipValue(bool isStreaming, bool isConnecting);
// "On" or "Off"; the recorder's problem, when it reports one, in their place.
QString recordingChipValue(bool isRecording, const QString& problem = {});
// "Dead air: 3s": whole seconds, halves away from zero.
QString deadAirText(double seconds);

QString levelTitle(OnAirSafetyLevel level);
QString levelSymbol(OnAirSafetyLevel level);
QColor levelColor(OnAirSafetyLevel level);

} // namespace SafetyBannerTexts

} // namespace kestovane
