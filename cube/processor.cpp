#include "processor.h"

bool processor_has_avx2()
{
    // Asked on first use, which may come before main (a static object that
    // moves the cube), so not from a global set up in some order.
#if CUBE_WIDE_BUILDS
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
#else
    return false;
#endif
}
