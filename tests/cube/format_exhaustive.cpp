// Checks format_fixed6 against snprintf("%f") for every float bit pattern,
// and the wide frame formatter against the baseline one (which is built on
// format_fixed6) with every pattern in frames of sixteen, formatted alone
// and in pairs, on every core.
// Takes a few minutes; not part of the test suite.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "format_float.h"
#include "processor.h"
#include "trace.h"
#include "trace_paths.h"
#include "usable_cores.h"

// Each worker claims slices of the bit patterns until none are left and runs its checks on one
// slice before it claims the next.
int main()
{
    const unsigned threads = usable_cores();
    // One past the last 32-bit pattern, so the loop counters need 64 bits: a 32-bit one would wrap
    // to 0 and never reach it.
    constexpr std::uint64_t kAll = 1ull << 32;
    std::atomic<std::uint64_t> mismatches{0}, wideMismatches{0};
    const bool wide = processor_has_avx2();
    if (!wide)
        std::printf("this processor has no AVX2: the wide formatter is not checked\n");
    std::atomic<std::uint64_t> next{0};
    constexpr std::uint64_t kSlice = 1 << 20;

    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            // The longest %f text of a float has 47 characters, a sign and 39 integer digits
            // included, so 64 hold it and its terminator.
            char expected[64], actual[kMaxFixed6Chars];
            // fetch_add returns the value before the addition, so no two workers get the same
            // slice. A worker ends at its first start at or past kAll.
            for (std::uint64_t begin; (begin = next.fetch_add(kSlice)) < kAll;) {
                for (std::uint64_t bits = begin; bits < begin + kSlice; ++bits) {
                    const auto b = static_cast<std::uint32_t>(bits);
                    float v;
                    std::memcpy(&v, &b, sizeof v);
                    const int n = std::snprintf(expected, sizeof expected, "%f", static_cast<double>(v));
                    const auto m = static_cast<int>(format_fixed6(v, actual) - actual);
                    // The lengths are compared first, so memcmp runs only when both texts have n
                    // characters.
                    if (n != m || std::memcmp(expected, actual, static_cast<std::size_t>(n)) != 0) {
                        // The count before the addition limits the output to ten lines across all
                        // workers; later mismatches are still counted.
                        if (mismatches.fetch_add(1) < 10)
                            std::printf("mismatch at 0x%08x: libc %s, ours %.*s\n", b, expected, m, actual);
                    }
                }
#if CUBE_WIDE_BUILDS
                // Sixteen patterns a frame, as x and y of its eight corners,
                // each frame alone and two frames together.
                for (std::uint64_t first = begin; wide && first < begin + kSlice; first += 32) {
                    Point3D corners[2][8];
                    for (int i = 0; i < 32; ++i) {
                        const auto b = static_cast<std::uint32_t>(first + static_cast<std::uint64_t>(i));
                        // For example, i = 21 goes to frame 21 / 16 = 1 and corner 5 / 2 = 2, and
                        // being odd it becomes y.
                        Point3D& p = corners[i / 16][i % 16 / 2];
                        std::memcpy(i % 2 ? &p.y : &p.x, &b, sizeof b);
                        p.z = 0;
                    }
                    char baseline[2 * kMaxFrameBytes], wideText[2 * kMaxFrameBytes];
                    const std::size_t size0 = format_frame_baseline(corners[0], baseline);
                    const std::size_t size = size0 + format_frame_baseline(corners[1], baseline + size0);
                    // The second frame goes right behind the first, as in baseline. It is
                    // formatted only if the first had the expected size, so size0 is the right
                    // offset for both texts.
                    const bool alone = format_frame_wide(corners[0], wideText) == size0 &&
                                       format_frame_wide(corners[1], wideText + size0) == size - size0 &&
                                       std::memcmp(baseline, wideText, size) == 0;
                    const bool together = format_frames_wide(corners[0], corners[1], wideText) == size &&
                                          std::memcmp(baseline, wideText, size) == 0;
                    // When both ways fail, the message names only the single frame.
                    if (!alone || !together) {
                        if (wideMismatches.fetch_add(1) < 10)
                            std::printf("wide formatter differs (%s) in the frames from 0x%08x\n",
                                        alone ? "two frames together" : "a frame alone",
                                        static_cast<std::uint32_t>(first));
                    }
                }
#endif
            }
        });
    }
    // The counters are final only after every worker has ended, so the joins come before the
    // totals and the exit status.
    for (auto& w : workers)
        w.join();
    std::printf("%llu bit patterns checked on %u threads, %llu mismatches\n", static_cast<unsigned long long>(kAll),
                threads, static_cast<unsigned long long>(mismatches.load()));
    if (wide)
        std::printf("%llu pairs of frames of the wide formatter checked, %llu differ\n",
                    static_cast<unsigned long long>(kAll / 32), static_cast<unsigned long long>(wideMismatches.load()));
    return mismatches.load() == 0 && wideMismatches.load() == 0 ? 0 : 1;
}
