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

void move_and_turn_baseline(Point3D* corners, const std::int32_t* area, const SinCos& a)
{
    const __m128 c = _mm_set1_ps(a.cosine), s = _mm_set1_ps(a.sine);
    corner_lanes::Coordinates low = corner_lanes::load(corners), high = corner_lanes::load(corners + 4);
    move_corners(low, high, area);
    corner_lanes::store(corners, corner_lanes::turn(low, c, s, c, s));
    corner_lanes::store(corners + 4, corner_lanes::turn(high, c, s, c, s));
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
