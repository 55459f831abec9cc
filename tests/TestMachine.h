#ifndef TESTMACHINE_H
#define TESTMACHINE_H

#include <QString>

// What the machine that runs the suite changes about it. Under an emulator
// (scripts/test-arm runs the suite as 32-bit ARM on qemu-user) every program
// runs several times slower, and what the kernel reports of a process, its
// memory or its threads, is the emulator's as well as the program's. On the
// machine itself neither applies and nothing is changed.
class TestMachine
{
public:
    // ms, scaled by VELKOR_TEST_TIME_FACTOR where that is a whole number
    // above 1 (the emulator's slowness); ms as it is otherwise.
    static int deadline(int ms);
    // The emulator that runs the suite, as VELKOR_TEST_EMULATOR names it;
    // empty on the machine itself.
    static QString emulator();
};

#endif
