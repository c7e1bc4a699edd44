// Checks format_fixed6 against snprintf("%f") for every float bit pattern,
// on every core. Takes a few minutes; not part of the test suite.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "format_float.h"
#include "usable_cores.h"

int main()
{
    const unsigned threads = usable_cores();
    constexpr std::uint64_t kAll = 1ull << 32;
    std::atomic<std::uint64_t> mismatches{0};
    std::atomic<std::uint64_t> next{0};
    constexpr std::uint64_t kSlice = 1 << 20;

    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            char expected[64], actual[kMaxFixed6Chars];
            for (std::uint64_t begin; (begin = next.fetch_add(kSlice)) < kAll;) {
                for (std::uint64_t bits = begin; bits < begin + kSlice; ++bits) {
                    const auto b = static_cast<std::uint32_t>(bits);
                    float v;
                    std::memcpy(&v, &b, sizeof v);
                    const int n = std::snprintf(expected, sizeof expected, "%f", static_cast<double>(v));
                    const auto m = static_cast<int>(format_fixed6(v, actual) - actual);
                    if (n != m || std::memcmp(expected, actual, static_cast<std::size_t>(n)) != 0) {
                        if (mismatches.fetch_add(1) < 10)
                            std::printf("mismatch at 0x%08x: libc %s, ours %.*s\n", b, expected, m, actual);
                    }
                }
            }
        });
    }
    for (auto& w : workers)
        w.join();
    std::printf("%llu bit patterns checked on %u threads, %llu mismatches\n", static_cast<unsigned long long>(kAll),
                threads, static_cast<unsigned long long>(mismatches.load()));
    return mismatches.load() == 0 ? 0 : 1;
}
