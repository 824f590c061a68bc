/*
 * Checks the environment on each call; an empty value counts too.
 */
#include "platform/foundation/AutomatedTestRun.h"

#include <QtGlobal>

namespace kestovane {

bool isRunningAutomatedTests()
{
    return qEnvironmentVariableIsSet(kAutomatedTestRunVariable);
}

} // namespace kestovane
