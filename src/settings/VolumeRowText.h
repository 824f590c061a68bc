#pragma once

#include <QString>

namespace kestovane {

// What a volume row shows beside its slider for a percentage.
namespace VolumeRowText {

// "speaker" below 1, "speaker.wave.1" below 50, "speaker.wave.3" from 50.
QString symbolName(double percent);
// The whole percent with the fraction dropped: 49.9 reads "49%".
QString readout(double percent);

} // namespace VolumeRowText

} // namespace kestovane
