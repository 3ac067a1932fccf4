// Where the benchmarks' generated data lies.
#pragma once

#include <cstdlib>
#include <string>

// $ZABO_BENCH_DATA, else bench-data/ at the top of the tree (bench/make-data fills it).
inline std::string BenchDataDir()
{
    const char* env = std::getenv("ZABO_BENCH_DATA");
    return env && *env ? env : ZABO_BENCH_DATA_DEFAULT;
}
