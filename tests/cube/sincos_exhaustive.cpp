// Checks sincos_float against the C library's sincos rounded to float for
// every float below 2^21 in magnitude, both signs, on every core: the
// whole range where the short evaluation is used, and beyond its bound.
// With an argument N, every Nth magnitude only (a dense sample where each
// check is slow, as under an emulator).
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "sincos_float.h"
#include "usable_cores.h"

namespace {

// Compares by bit pattern, so a zero of the wrong sign counts as a mismatch, which == on floats
// would let through.
std::uint32_t bits_of(float v)
{
    std::uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

}  // namespace

int main(int argc, char** argv)
{
    constexpr std::uint32_t kEnd = 0x4A000000;  // 2^21
    constexpr std::uint32_t kSlice = 1 << 20;
    const unsigned long step = argc == 2 ? std::strtoul(argv[1], nullptr, 10) : 1;
    if (argc > 2 || step == 0 || step > kSlice) {
        std::fprintf(stderr, "usage: sincos_exhaustive [STEP]\n");
        return 2;
    }
    std::atomic<std::uint64_t> checked{0};
    const unsigned threads = usable_cores();
    std::atomic<std::uint32_t> next{0};
    std::atomic<std::uint64_t> mismatches{0};
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            for (std::uint32_t begin; (begin = next.fetch_add(kSlice)) < kEnd;) {
                std::uint64_t count = 0;
                for (std::uint32_t magnitude = begin + (step - begin % step) % step; magnitude < begin + kSlice;
                     magnitude += static_cast<std::uint32_t>(step)) {
                    count += 2;
                    for (const std::uint32_t sign : {0u, 0x80000000u}) {
                        const std::uint32_t b = magnitude | sign;
                        float angle;
                        std::memcpy(&angle, &b, sizeof angle);
                        double s, c;
                        ::sincos(static_cast<double>(angle), &s, &c);
                        const SinCos ours = sincos_float(angle);
                        if (bits_of(ours.sine) != bits_of(static_cast<float>(s)) ||
                            bits_of(ours.cosine) != bits_of(static_cast<float>(c))) {
                            if (mismatches.fetch_add(1) < 10)
                                std::printf("mismatch at %a: library %a %a, ours %a %a\n", static_cast<double>(angle),
                                            s, c, static_cast<double>(ours.sine), static_cast<double>(ours.cosine));
                        }
                    }
                }
                checked += count;
            }
        });
    }
    for (auto& w : workers)
        w.join();
    std::printf(
        "%llu floats below 2^21 (magnitudes in steps of %lu, both signs) checked on %u threads, %llu mismatches\n",
        static_cast<unsigned long long>(checked.load()), step, threads,
        static_cast<unsigned long long>(mismatches.load()));
    return mismatches.load() == 0 ? 0 : 1;
}
