// Which corners of a frame meet the velocity reversed, from where each corner
// would land with it forward and with it reversed. Internal linkage: the
// baseline and the wide motion are built for different processors.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

struct Reversals {
    unsigned reversedAt;  // bit i: corner i moves by the reversed velocity
    bool reversedAfter;   // the velocity leaves the frame reversed
};

// Bit i of forwardOut (backOut) is set where corner i, moved by the velocity
// as it stood at the frame's start (reversed), is on or past a bound. With
// r(i) = 1 when corner i meets the velocity reversed (r(0) = 0): r(i + 1) =
// forwardOut(i) when r(i) = 0, and !backOut(i) when r(i) = 1, that is r(i + 1)
// = f(i) ^ (d(i) & r(i)) with f = forwardOut and d = f ^ !backOut. Bit i of f
// becomes r(i + 1) by doubling the reach of the recurrence three times.
constexpr Reversals reversals_by_doubling(unsigned forwardOut, unsigned backOut)
{
    unsigned f = forwardOut, d = (forwardOut ^ ~backOut) & 0xFF;
    for (unsigned k = 1; k < 8; k *= 2) {
        f ^= d & (f << k);
        d &= d << k;
    }
    return {f << 1 & 0xFF, (f >> 7 & 1) != 0};
}

// reversals_by_doubling of every pair of masks: entry forwardOut | backOut
// << 8 holds reversedAt in its low byte and reversedAfter in bit 15, so
// that a shift left by 16 puts reversedAfter at a float's sign, and a shift
// by 31 - i brings bit i of reversedAt there and takes reversedAfter out.
// One load in place of some twenty dependent steps, twice a frame; the
// frames touch a handful of its entries.
extern const std::array<std::uint16_t, 1 << 16> kReversals;

static inline unsigned reversal_entry(unsigned forwardOut, unsigned backOut)
{
    return kReversals[forwardOut | backOut << 8];
}

static inline Reversals reversals(unsigned forwardOut, unsigned backOut)
{
    const unsigned entry = reversal_entry(forwardOut, backOut);
    return {entry & 0xFF, entry >> 15 != 0};
}

// -v where reversed, v where not: the sign bit flipped without a branch,
// for whether a frame reverses a velocity is as good as random.
static inline float reversed_if(bool reversed, float v)
{
    return std::bit_cast<float>(std::bit_cast<std::uint32_t>(v) ^ static_cast<std::uint32_t>(reversed) << 31);
}
