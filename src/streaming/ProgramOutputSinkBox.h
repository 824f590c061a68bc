#pragma once

#include "platform/foundation/WeakSinkTable.h"
#include "streaming/ProgramOutputCaptureSink.h"

namespace kestovane {

// The registered consumers of the mixed program, held weakly. Added and removed on the main
// thread, counted on the mixing tap's thread, snapshotted on the sink-delivery queue.
class ProgramOutputSinkBox : public WeakSinkTable<ProgramOutputCaptureSink> {};

} // namespace kestovane
