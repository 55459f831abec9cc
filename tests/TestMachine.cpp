/*
 * Reads the suite's time factor and emulator name from the environment afresh at each call.
 */
#include "TestMachine.h"

#include <QtGlobal>

int TestMachine::deadline(int ms)
{
    bool ok = false;
    const int factor = qEnvironmentVariableIntValue("VELKOR_TEST_TIME_FACTOR", &ok);
    return ok && factor > 1 ? ms * factor : ms;
}

QString TestMachine::emulator()
{
    return qEnvironmentVariable("VELKOR_TEST_EMULATOR");
}
