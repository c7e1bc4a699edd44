// Checks format_fixed6 against snprintf("%f") for every float bit pattern;
// the baseline frame formatter, which splits a frame's numbers four at a
// time, against format_fixed6 with every pattern in frames of sixteen and
// in frames of eight whose every y is its x; and the wide frame formatter
// against the baseline one with every pattern in frames of sixteen,
// formatted alone and in pairs; on every core. snprintf costs most of the
// check, so the expected text of a finite float is worked out exactly here:
// below 2^24 in magnitude the value times 10^6 rounded to even, from 2^24 on
// (integers, where snprintf works in many-digit arithmetic) the integer's
// digits in base 10^9 and ".000000". A 64th of them is checked against
// snprintf too, so that the exact texts are held to the C library: on every
// exponent and sign, every pattern of the mantissa's six lowest bits.
// Takes a few minutes; not part of the test suite.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "format_float.h"
#include "frame_text.h"
#include "processor.h"
#include "trace.h"
#include "trace_paths.h"
#include "usable_cores.h"

namespace {

// 2^e in base 10^9, lowest limb first, for e up to 104 (2^104 has 32 digits).
struct PowersOfTwo {
    std::uint32_t limbs[105][4];
};

PowersOfTwo make_powers()
{
    PowersOfTwo p{};
    p.limbs[0][0] = 1;
    for (int e = 1; e <= 104; ++e) {
        std::uint64_t carry = 0;
        for (int i = 0; i < 4; ++i) {
            const std::uint64_t v = std::uint64_t{p.limbs[e - 1][i]} * 2 + carry;
            p.limbs[e][i] = static_cast<std::uint32_t>(v % 1000000000);
            carry = v / 1000000000;
        }
    }
    return p;
}

const PowersOfTwo powers = make_powers();

// "%f" of a finite float of magnitude 2^24 or more (bits b): its sign, the
// exact integer mantissa * 2^exponent in decimal, and ".000000".
int integer_text(std::uint32_t b, char* out)
{
    const int exponent = static_cast<int>(b >> 23 & 0xFF) - 150;  // at least 1 here
    const std::uint64_t mantissa = (b & 0x7FFFFF) | 0x800000;
    std::uint32_t limbs[5];
    std::uint64_t carry = 0;
    for (int i = 0; i < 4; ++i) {
        const std::uint64_t v = mantissa * powers.limbs[exponent][i] + carry;  // below 2^54
        limbs[i] = static_cast<std::uint32_t>(v % 1000000000);
        carry = v / 1000000000;
    }
    limbs[4] = static_cast<std::uint32_t>(carry);
    int top = 4;
    while (top > 0 && limbs[top] == 0)
        --top;
    int n = 0;
    if (b >> 31)
        out[n++] = '-';
    // The top limb without its leading zeros, the others with all nine digits.
    char first[10];
    int count = 0;
    for (std::uint32_t v = limbs[top]; v != 0 || count == 0; v /= 10)
        first[count++] = static_cast<char>('0' + v % 10);
    while (count > 0)
        out[n++] = first[--count];
    for (int i = top - 1; i >= 0; --i) {
        std::uint32_t v = limbs[i];
        for (int d = 8; d >= 0; --d, v /= 10)
            out[n + d] = static_cast<char>('0' + v % 10);
        n += 9;
    }
    std::memcpy(out + n, ".000000", 8);
    return n + 7;
}

// "%f" of a finite float below 2^24 in magnitude (bits b): its sign, and
// its value times 10^6 rounded to the nearest integer, ties to even, as the
// C library rounds, written as the integer part and six decimals. The value
// is mantissa * 2^-shift, shift 1 to 149; mantissa * 10^6 is below 2^44, so
// every shift from 45 on rounds it to 0.
int fraction_text(std::uint32_t b, char* out)
{
    const std::uint32_t biased = b >> 23 & 0xFF;
    const std::uint64_t mantissa = biased == 0 ? (b & 0x7FFFFF) : ((b & 0x7FFFFF) | 0x800000);
    const int shift = biased == 0 ? 149 : 150 - static_cast<int>(biased);
    const std::uint64_t scaled = mantissa * 1000000;
    std::uint64_t millionths = 0;
    if (shift < 45) {
        millionths = scaled >> shift;
        const std::uint64_t rest = scaled & ((std::uint64_t{1} << shift) - 1), half = std::uint64_t{1} << (shift - 1);
        millionths += rest > half || (rest == half && (millionths & 1) != 0);
    }
    int n = 0;
    if (b >> 31)
        out[n++] = '-';
    char whole[12];
    int count = 0;
    for (std::uint64_t v = millionths / 1000000; v != 0 || count == 0; v /= 10)
        whole[count++] = static_cast<char>('0' + v % 10);
    while (count > 0)
        out[n++] = whole[--count];
    out[n++] = '.';
    std::uint64_t decimals = millionths % 1000000;
    for (int d = 5; d >= 0; --d, decimals /= 10)
        out[n + d] = static_cast<char>('0' + decimals % 10);
    return n + 6;
}

// A frame's text one number at a time, each as format_fixed6 writes it.
std::size_t frame_by_numbers(const Point3D* corners, char* out)
{
    using namespace frame_text;
    const auto put_point = [](char* p, const Point3D& c) {
        p = format_fixed6(c.x, p);
        *p++ = ',';
        return format_fixed6(c.y, p);
    };
    char* p = out;
    for (int k = 0; k < 12; ++k) {
        p = put_point(put(p, line_start(k)), corners[line_from(k)]);
        p = put_point(put(p, kTo), corners[line_to(k)]);
    }
    *p++ = '\n';
    return static_cast<std::size_t>(p - out);
}

// Whether the baseline formatter writes that text for the frame.
bool baseline_matches(const Point3D* corners)
{
    char expected[kMaxFrameBytes], actual[kMaxFrameBytes];
    const std::size_t size = frame_by_numbers(corners, expected);
    return format_frame_baseline(corners, actual) == size && std::memcmp(expected, actual, size) == 0;
}

}  // namespace

int main()
{
    const unsigned threads = usable_cores();
    constexpr std::uint64_t kAll = 1ull << 32;
    std::atomic<std::uint64_t> mismatches{0}, baselineMismatches{0}, wideMismatches{0}, shortcutMismatches{0};
    const bool wide = processor_has_avx2();
    if (!wide)
        std::printf("this processor has no AVX2: the wide formatter is not checked\n");
    std::atomic<std::uint64_t> next{0};
    constexpr std::uint64_t kSlice = 1 << 20;
    // The low six bits' patterns the comparison with snprintf met, by exponent.
    std::vector<std::atomic<std::uint64_t>> lowBits(256);

    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            char expected[64], actual[kMaxFixed6Chars];
            for (std::uint64_t begin; (begin = next.fetch_add(kSlice)) < kAll;) {
                for (std::uint64_t bits = begin; bits < begin + kSlice; ++bits) {
                    const auto b = static_cast<std::uint32_t>(bits);
                    float v;
                    std::memcpy(&v, &b, sizeof v);
                    const std::uint32_t biased = b >> 23 & 0xFF;
                    int n;
                    if (biased < 255) {
                        n = biased >= 151 ? integer_text(b, expected) : fraction_text(b, expected);
                        // Mantissa bits 6 to 11 equal to bits 0 to 5 mixed
                        // with the exponent: each exponent meets every pattern
                        // of the low bits, 2048 times, with varied bits above.
                        if ((b >> 6 & 63) == ((b ^ b >> 23) & 63)) {
                            lowBits[biased].fetch_or(std::uint64_t{1} << (b & 63), std::memory_order_relaxed);
                            char library[64];
                            const int m = std::snprintf(library, sizeof library, "%f", static_cast<double>(v));
                            if (m != n || std::memcmp(library, expected, static_cast<std::size_t>(n)) != 0) {
                                if (shortcutMismatches.fetch_add(1) < 10)
                                    std::printf("the exact text differs from libc's at 0x%08x: %s, %.*s\n", b, library,
                                                n, expected);
                            }
                        }
                    } else {
                        n = std::snprintf(expected, sizeof expected, "%f", static_cast<double>(v));
                    }
                    const auto m = static_cast<int>(format_fixed6(v, actual) - actual);
                    if (n != m || std::memcmp(expected, actual, static_cast<std::size_t>(n)) != 0) {
                        if (mismatches.fetch_add(1) < 10)
                            std::printf("mismatch at 0x%08x: libc %s, ours %.*s\n", b, expected, m, actual);
                    }
                }
                // Sixteen patterns a frame, as x and y of its eight corners,
                // and eight a frame, each as a corner's x and y.
                for (std::uint64_t first = begin; first < begin + kSlice; first += 16) {
                    Point3D distinct[8], same[2][8];
                    for (int i = 0; i < 16; ++i) {
                        const auto b = static_cast<std::uint32_t>(first + static_cast<std::uint64_t>(i));
                        std::memcpy(i % 2 ? &distinct[i / 2].y : &distinct[i / 2].x, &b, sizeof b);
                        distinct[i / 2].z = 0;
                        Point3D& s = same[i / 8][i % 8];
                        std::memcpy(&s.x, &b, sizeof b);
                        std::memcpy(&s.y, &b, sizeof b);
                        s.z = 0;
                    }
                    if (!baseline_matches(distinct) || !baseline_matches(same[0]) || !baseline_matches(same[1])) {
                        if (baselineMismatches.fetch_add(1) < 10)
                            std::printf("baseline formatter differs in the frames from 0x%08x\n",
                                        static_cast<std::uint32_t>(first));
                    }
                }
#if CUBE_WIDE_BUILDS
                // Sixteen patterns a frame, as x and y of its eight corners,
                // each frame alone and two frames together.
                for (std::uint64_t first = begin; wide && first < begin + kSlice; first += 32) {
                    Point3D corners[2][8];
                    for (int i = 0; i < 32; ++i) {
                        const auto b = static_cast<std::uint32_t>(first + static_cast<std::uint64_t>(i));
                        Point3D& p = corners[i / 16][i % 16 / 2];
                        std::memcpy(i % 2 ? &p.y : &p.x, &b, sizeof b);
                        p.z = 0;
                    }
                    char baseline[2 * kMaxFrameBytes], wideText[2 * kMaxFrameBytes];
                    const std::size_t size0 = format_frame_baseline(corners[0], baseline);
                    const std::size_t size = size0 + format_frame_baseline(corners[1], baseline + size0);
                    const bool alone = format_frame_wide(corners[0], wideText) == size0 &&
                                       format_frame_wide(corners[1], wideText + size0) == size - size0 &&
                                       std::memcmp(baseline, wideText, size) == 0;
                    const bool together = format_frames_wide(corners[0], corners[1], wideText) == size &&
                                          std::memcmp(baseline, wideText, size) == 0;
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
    for (auto& w : workers)
        w.join();
    std::printf("%llu bit patterns checked on %u threads, %llu mismatches\n", static_cast<unsigned long long>(kAll),
                threads, static_cast<unsigned long long>(mismatches.load()));
    std::printf("%llu frames of the baseline formatter checked, %llu differ\n",
                static_cast<unsigned long long>(kAll / 16 * 3),
                static_cast<unsigned long long>(baselineMismatches.load()));
    if (wide)
        std::printf("%llu pairs of frames of the wide formatter checked, %llu differ\n",
                    static_cast<unsigned long long>(kAll / 32), static_cast<unsigned long long>(wideMismatches.load()));
    int unmet = 0;
    for (unsigned biased = 0; biased < 255; ++biased)
        unmet += 64 - __builtin_popcountll(lowBits[biased].load());
    std::printf(
        "a 64th of the exact texts checked against libc's, %llu differ; %d patterns of an exponent's "
        "six low bits not compared\n",
        static_cast<unsigned long long>(shortcutMismatches.load()), unmet);
    return mismatches.load() == 0 && baselineMismatches.load() == 0 && wideMismatches.load() == 0 &&
                   shortcutMismatches.load() == 0 && unmet == 0
               ? 0
               : 1;
}
