/*
 * Counts the CPUs in the calling thread's affinity mask, or asks the standard library when that
 * fails.
 */
#include "posix/usable_cores.h"

#include <sched.h>

#include <algorithm>
#include <thread>

int UsableCores()
{
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(CPU_COUNT(&set), 1);
    // hardware_concurrency may give 0 for an unknown count, hence the floor of 1.
    return std::max(static_cast<int>(std::thread::hardware_concurrency()), 1);
}
