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
// "Live", "Connecting" or "Off"; while off, the stream's status in place of "Off" when it has more
// to say (a reconnect under way, a refused or impossible Go Live).
QString broadcastChipValue(bool isStreaming, bool isConnecting, const QString& statusSummary = {});
// "On" or "Off"; the recorder's problem, when it reports one, in their place.
QString recordingChipValue(bool isRecording, const QString& problem = {});
// A chip's tooltip: its service's status, and on a line of its own what the program lost on its
// way there, when it lost anything.
QString chipToolTip(const QString& status, const QString& lostAudio);
// "Dead air: 3s": whole seconds, halves away from zero.
QString deadAirText(double seconds);

QString levelTitle(OnAirSafetyLevel level);
QString levelSymbol(OnAirSafetyLevel level);
QColor levelColor(OnAirSafetyLevel level);

} // namespace SafetyBannerTexts

} // namespace kestovane
