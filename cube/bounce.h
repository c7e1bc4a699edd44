// The eight corners' step and bounce, on the corners held in lanes.
#pragma once

#include "sse2.h"

#include <cstdint>

#include "corner_lanes.h"
#include "model.h"
#include "reversals.h"

// Corner i moves by the velocity that corners 0 to i - 1 left, so done
// corner by corner each step waits on the one before: an add, two tests
// and a select, eight times a frame. But a velocity only ever changes sign.
// So both places each corner can reach, x + v and x - v, and their tests
// are worked out for all eight corners at once, and the chain that is left
// is one of single bits. x - v tests as x + (-v) does, and each corner then
// moves by adding the velocity it meets, so every coordinate is the float
// the corner-by-corner steps give.

namespace bounce_lanes {

// Bit i set where corner i, at the place in lanes (corners 0 to 3, 4 to 7),
// would reverse the velocity. NaN fails both tests.
static inline unsigned outside(__m128 low, __m128 high, __m128 limit)
{
    const __m128 zero = _mm_setzero_ps();
    const __m128 a = _mm_or_ps(_mm_cmpge_ps(low, limit), _mm_cmple_ps(low, zero));
    const __m128 b = _mm_or_ps(_mm_cmpge_ps(high, limit), _mm_cmple_ps(high, zero));
    return static_cast<unsigned>(_mm_movemask_ps(a) | _mm_movemask_ps(b) << 4);
}

// Four lanes' sign bits, set where bit i of the index is: a velocity
// turned into -velocity in those lanes by one exclusive or.
struct LaneSigns {
    alignas(16) std::uint32_t of[16][4];
    constexpr LaneSigns() : of()
    {
        for (unsigned bits = 0; bits < 16; ++bits)
            for (unsigned i = 0; i < 4; ++i)
                of[bits][i] = (bits >> i & 1) << 31;
    }
};
inline constexpr LaneSigns kLaneSigns{};

// v where bit i is clear, -v where it is set.
static inline __m128 reversed_where(unsigned bits, __m128 v)
{
    return _mm_xor_ps(v, _mm_load_ps(reinterpret_cast<const float*>(kLaneSigns.of[bits])));
}

// One coordinate of the eight corners, and the velocity along it.
static inline void bounce(__m128& low, __m128& high, float& velocity, float limit)
{
    const __m128 v = _mm_set1_ps(velocity), bound = _mm_set1_ps(limit);
    const __m128 forwardLow = _mm_add_ps(low, v), forwardHigh = _mm_add_ps(high, v);
    const __m128 backLow = _mm_sub_ps(low, v), backHigh = _mm_sub_ps(high, v);
    const Reversals r = reversals(outside(forwardLow, forwardHigh, bound), outside(backLow, backHigh, bound));
    // Each corner then moves by the velocity it meets: one add from where
    // it was, not a choice between the two places, which takes more steps.
    low = _mm_add_ps(low, reversed_where(r.reversedAt & 15, v));
    high = _mm_add_ps(high, reversed_where(r.reversedAt >> 4, v));
    velocity = reversed_if(r.reversedAfter, velocity);
}

}  // namespace bounce_lanes

// translate and then handle_collision on corners 0 to 3 (low) and 4 to 7
// (high), one corner after the other.
static inline void move_corners(corner_lanes::Coordinates& low, corner_lanes::Coordinates& high,
                                const std::int32_t* area)
{
    using bounce_lanes::bounce;
    bounce(low.x, high.x, velocityX, static_cast<float>(area[0]));
    bounce(low.y, high.y, velocityY, static_cast<float>(area[1]));
    // translate adds dz = 0 too, which turns a z of -0 into +0.
    low.z = _mm_add_ps(low.z, _mm_setzero_ps());
    high.z = _mm_add_ps(high.z, _mm_setzero_ps());
}
