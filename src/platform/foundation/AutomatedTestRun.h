#pragma once

namespace kestovane {

// The environment variable by which the test suite marks its own processes. Only its presence
// counts; the value is not read.
inline constexpr char kAutomatedTestRunVariable[] = "KESTOVANE_AUTOMATED_TEST_RUN";

// True only when this process's environment holds kAutomatedTestRunVariable. The names of other
// running programs are never looked at: a build on the studio computer must never switch the quit
// question off because some tool happens to run beside it.
bool isRunningAutomatedTests();

} // namespace kestovane
