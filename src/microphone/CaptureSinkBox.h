#pragma once

#include "microphone/MicrophoneCaptureSink.h"
#include "platform/foundation/WeakSinkTable.h"

namespace kestovane {

// The registered consumers of the processed microphone audio, held weakly. Added and removed on
// the main thread, snapshotted on the capture worker.
class CaptureSinkBox : public WeakSinkTable<MicrophoneCaptureSink> {};

} // namespace kestovane
