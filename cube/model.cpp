#include "model.h"

#include "sse2.h"

#include <bit>
#include <cfloat>
#include <cstdint>

#include "bounce.h"
#include "corner_lanes.h"
#include "motion_paths.h"
#include "processor.h"
#include "sincos_float.h"

// Every product and sum below must round to float on its own: a fused
// multiply-add or extended precision would change the printed digits.
#if defined(__FAST_MATH__)
#error "the cube's arithmetic must be built without -ffast-math"
#endif
static_assert(FLT_EVAL_METHOD == 0, "float arithmetic must evaluate in float");

// Corners 0 to 3 go round the front face (z = -1); corner i + 4 lies behind corner i.
Point3D vertices[8] = {
    {-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}, {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1},
};
std::int32_t screen[2] = {800, 600};
float velocityX = 0.05f;
float velocityY = 0.05f;
float rotationSpeed = 0.02f;

namespace {

// Sine and cosine in double precision, rounded to float. The last angle's
// values are kept: the frame loop passes the same angle twice, and the
// running angle stops growing once adding the step no longer changes it
// (after frame 22,918,663); a new angle's are stepped from the last one's.
// The same bits are the same angle, -0 and NaNs included; the bits are
// kept widened, so that no angle matches at the start.
std::uint64_t lastAngle = std::uint64_t{1} << 32;
SinCos last;
constinit SinCosSteps steps;

const SinCos& turn(float angle)
{
    const std::uint64_t bits = std::bit_cast<std::uint32_t>(angle);
    if (bits == lastAngle)
        return last;
    lastAngle = bits;
    last = sincos_float_after(steps, angle);
    return last;
}

}  // namespace

void prepare_turn(float angle)
{
    turn(angle);
}

void rotate_cube(Point3D* corners, float angleX, float angleY)
{
    const SinCos a = turn(angleX);
    const SinCos b = turn(angleY);
    const __m128 cA = _mm_set1_ps(a.cosine), sA = _mm_set1_ps(a.sine);
    const __m128 cB = _mm_set1_ps(b.cosine), sB = _mm_set1_ps(b.sine);
    for (int i = 0; i < 8; i += 4)
        corner_lanes::store(corners + i, corner_lanes::turn(corner_lanes::load(corners + i), cA, sA, cB, sB));
}

namespace {

// The corners the last frame stored, as stored and in lanes. Where the
// corners to move have exactly those bits, the lanes are theirs:
// regrouping only moves floats about. Nearly always they are the corners
// the last frame left, and the motion then waits neither on the loads nor
// on the regrouping: the comparison only decides a branch that is nearly
// always predicted. Frame after frame the motion is one chain of
// dependent steps, which that shortens.
struct KeptCorners {
    corner_lanes::Stored low, high;
    corner_lanes::Coordinates lowLanes, highLanes;
};
KeptCorners kept = {};

bool same_as_kept(const corner_lanes::Stored& low, const corner_lanes::Stored& high)
{
    using corner_lanes::same_bits;
    const __m128i lowSame = _mm_and_si128(_mm_and_si128(same_bits(low.a, kept.low.a), same_bits(low.b, kept.low.b)),
                                          same_bits(low.c, kept.low.c));
    const __m128i highSame = _mm_and_si128(
        _mm_and_si128(same_bits(high.a, kept.high.a), same_bits(high.b, kept.high.b)), same_bits(high.c, kept.high.c));
    return _mm_movemask_epi8(_mm_and_si128(lowSame, highSame)) == 0xFFFF;
}

}  // namespace

void move_and_turn_baseline(Point3D* corners, const std::int32_t* area, const SinCos& a)
{
    using namespace corner_lanes;
    const __m128 c = _mm_set1_ps(a.cosine), s = _mm_set1_ps(a.sine);
    const Stored lowStored = load_stored(corners), highStored = load_stored(corners + 4);
    Coordinates low, high;
    if (same_as_kept(lowStored, highStored)) {
        low = kept.lowLanes;
        high = kept.highLanes;
    } else {
        low = regroup(lowStored);
        high = regroup(highStored);
    }
    move_corners(low, high, area);
    kept.lowLanes = turn(low, c, s, c, s);
    kept.highLanes = turn(high, c, s, c, s);
    kept.low = ungroup(kept.lowLanes);
    kept.high = ungroup(kept.highLanes);
    put_stored(corners, kept.low);
    put_stored(corners + 4, kept.high);
}

void move_and_turn(Point3D* corners, const std::int32_t* area, float angle)
{
    const SinCos& a = turn(angle);
#if CUBE_WIDE_BUILDS
    if (processor_has_avx2()) {
        move_and_turn_wide(corners, area, a);
        return;
    }
#endif
    move_and_turn_baseline(corners, area, a);
}
