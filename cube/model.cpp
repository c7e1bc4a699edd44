#include "model.h"

#include <emmintrin.h>

#include <cfloat>
#include <cmath>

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
// (after frame 22,918,663).
float lastAngle = NAN;
SinCos last;

SinCos turn(float angle)
{
    if (angle == lastAngle && std::signbit(angle) == std::signbit(lastAngle))
        return last;
    lastAngle = angle;
    last = sincos_float(angle);
    return last;
}

}  // namespace

void prepare_turn(float angle)
{
    turn(angle);
}

namespace {

// Four corners, 12 floats, as three vectors x0 y0 z0 x1 | y1 z1 x2 y2 |
// z2 x3 y3 z3, regrouped as a vector of each coordinate and back.
template <int a, int b, int c, int d>
__m128 pick(__m128 low, __m128 high)
{
    return _mm_shuffle_ps(low, high, _MM_SHUFFLE(d, c, b, a));
}

struct Coordinates {
    __m128 x, y, z;
};

Coordinates load_corners(const Point3D* p)
{
    const float* f = &p->x;
    const __m128 a = _mm_loadu_ps(f), b = _mm_loadu_ps(f + 4), c = _mm_loadu_ps(f + 8);
    const __m128 yz = pick<1, 2, 0, 1>(a, b);  // y0 z0 y1 z1
    const __m128 xy = pick<2, 3, 1, 2>(b, c);  // x2 y2 x3 y3
    return {pick<0, 3, 0, 2>(a, xy), pick<0, 2, 1, 3>(yz, xy), pick<1, 3, 0, 3>(yz, c)};
}

void store_corners(Point3D* p, Coordinates v)
{
    const __m128 xy = pick<0, 2, 0, 2>(v.x, v.y);   // x0 x2 y0 y2
    const __m128 zx = pick<0, 1, 1, 3>(v.z, v.x);   // z0 z1 x1 x3
    const __m128 yz = pick<1, 3, 1, 3>(v.y, v.z);   // y1 y3 z1 z3
    const __m128 zzxx = pick<2, 2, 3, 3>(v.z, zx);  // z2 z2 x3 x3
    float* f = &p->x;
    _mm_storeu_ps(f, pick<0, 2, 0, 2>(xy, zx));
    _mm_storeu_ps(f + 4, pick<0, 2, 1, 3>(yz, xy));
    _mm_storeu_ps(f + 8, pick<0, 2, 1, 3>(zzxx, yz));
}

}  // namespace

void rotate_cube(Point3D* corners, float angleX, float angleY)
{
    const SinCos a = turn(angleX);
    const SinCos b = turn(angleY);
    const __m128 cA = _mm_set1_ps(a.cosine), sA = _mm_set1_ps(a.sine);
    const __m128 cB = _mm_set1_ps(b.cosine), sB = _mm_set1_ps(b.sine);
    // Four corners at a time, each lane rounding every product and sum to
    // float on its own, as the scalar operations would.
    for (int i = 0; i < 8; i += 4) {
        const Coordinates p = load_corners(corners + i);
        // y' takes the old z and z' has no y term: the program's own
        // transform, not a textbook rotation about the x axis.
        store_corners(corners + i, {_mm_sub_ps(_mm_mul_ps(p.x, cB), _mm_mul_ps(p.z, sB)),
                                    _mm_sub_ps(_mm_mul_ps(p.y, cA), _mm_mul_ps(p.z, sA)),
                                    _mm_add_ps(_mm_mul_ps(p.x, sB), _mm_mul_ps(p.z, cB))});
    }
}
