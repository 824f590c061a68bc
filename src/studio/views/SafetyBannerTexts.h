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
// "Live", "Connecting" or "Off"; while off, "Reconnecting" while a reconnect is under way and
// "Not live" when the stream's status has more to say (a refused or impossible Go Live), which
// the notice then tells whole.
QString broadcastChipValue(bool isStreaming, bool isConnecting, bool reconnecting = false, const QString& statusSummary = {});
// "On" or "Off"; "Problem" when the recorder reports one, which the notice then tells whole.
QString recordingChipValue(bool isRecording, const QString& problem = {});
// A chip's tooltip: its service's status, and on a line of its own what the program lost on its
// way there, when it lost anything.
QString chipToolTip(const QString& status, const QString& lostAudio);
// The whole sentence under the chips for a stream that is down or refused, with where to mend
// it; empty when the status has nothing to say.
QString broadcastNotice(const QString& statusSummary);
// The same for the recorder's problem.
QString recordingNotice(const QString& problem);
// "Dead air: 3s": whole seconds, halves away from zero.
QString deadAirText(double seconds);

QString levelTitle(OnAirSafetyLevel level);
QString levelSymbol(OnAirSafetyLevel level);
QColor levelColor(OnAirSafetyLevel level);

} // namespace SafetyBannerTexts

} // namespace kestovane
