#pragma once

#include "studio/OnAirSafetyLevel.h"

#include <QColor>
#include <QString>

namespace kestovane {

// What the safety banner writes in its pill, chips and dead-air row, and how a check level looks.
namespace SafetyBannerTexts {

// The program level (0...1) as a whole percentage, "No feed" while the watch hears no blocks.
QString programChipValue(float level, bool feedStale);
// "Live", "Connecting" or "Off"; while off, the stream's status in place of "Off" when it has more
// to say (a reconnect under way, a refused or impossible Go Live).
QString broadcastChipValue(bool isStreaming, bool isConnecting, const QString& statusSummary = {});
// "On" or "Off"; the recorder's problem, when it reports one, in their place.
QString recordingChipValue(bool isRecording, const QString& problem = {});
// "Dead air: 3s": whole seconds, halves away from zero.
QString deadAirText(double seconds);

QString levelTitle(OnAirSafetyLevel level);
QString levelSymbol(OnAirSafetyLevel level);
QColor levelColor(OnAirSafetyLevel level);

} // namespace SafetyBannerTexts

} // namespace kestovane
