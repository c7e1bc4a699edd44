// The cores this process may run on: its CPU set, which a pinned or
// containerised run narrows, not the machine's count; fewer where CI_JOBS
// (the jobs a CI run may start at once) says so.
#pragma once

#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

inline unsigned usable_cores()
{
    cpu_set_t set;
    unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        cores = static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
    const char* jobs = std::getenv("CI_JOBS");
    const long asked = jobs != nullptr ? std::strtol(jobs, nullptr, 10) : 0;
    return asked > 0 ? std::min(cores, static_cast<unsigned>(asked)) : cores;
}
