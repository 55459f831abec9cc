#ifndef BENCHARGUMENTS_H
#define BENCHARGUMENTS_H

#include <benchmark/benchmark.h>

#include <cstring>

// Takes our own "--quick" (shorter runs for a first look) out of argv and
// hands the rest to Google Benchmark, which takes out its own. Afterwards
// argc and argv hold what is left, for the Qt application. Returns false on
// an argument neither knows.
inline bool takeArguments(int& argc, char** argv, bool& quick)
{
    quick = false;
    int kept = 0;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0)
            quick = true;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    argv[argc] = nullptr;
    benchmark::Initialize(&argc, argv);
    return !benchmark::ReportUnrecognizedArguments(argc, argv);
}

#endif
