// The cores this process may run on: its CPU set, which a pinned or
// containerised run narrows, not the machine's count.
#pragma once

#include <sched.h>

#include <algorithm>
#include <thread>

inline unsigned usable_cores()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}
