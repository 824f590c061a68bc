// The benchmark program's entry: runs the benchmarks, then takes the shared application down
// before main returns, so nothing it owns is destroyed by an exit handler after what it uses.

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    kestovane::bench::destroyOffscreenApplication();
    return 0;
}
