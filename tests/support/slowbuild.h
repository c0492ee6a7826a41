// How many times slower this build runs its tests (the sanitizers' build
// raises it), for a test's own time bounds beside ctest's time limits.
#pragma once

#include <QtGlobal>

inline int slowBuildFactor()
{
    return qMax(1, qEnvironmentVariableIntValue("CORRABEC_TEST_TIMEOUT_FACTOR"));
}
