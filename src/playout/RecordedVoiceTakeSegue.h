#pragma once

#include "analysis/SegueSettings.h"

namespace kestovane {

// The segue of a voice take recorded in the segue editor: laid over track B at its start at the
// gain it was recorded with (0...10; not finite: 1), ducking track B by 45 % over 0.25 s. The log
// inserts the take with it, and the editor's ducking box starts from it once the take is added.
SegueSettings recordedVoiceTakeSegue(double recordedGain);

} // namespace kestovane
