// Four corners held as one SSE vector per coordinate.
#pragma once

#include "sse2.h"

#include "model.h"

namespace corner_lanes {

// Four corners, 12 floats, as three vectors x0 y0 z0 x1 | y1 z1 x2 y2 |
// z2 x3 y3 z3, regrouped as a vector of each coordinate and back.
template <int a, int b, int c, int d>
static inline __m128 pick(__m128 low, __m128 high)
{
    return _mm_shuffle_ps(low, high, _MM_SHUFFLE(d, c, b, a));
}

struct Coordinates {
    __m128 x, y, z;
};

// All ones in the lanes where a and b hold the same bits: a float
// comparison would take -0 for 0 and never a NaN for itself.
static inline __m128i same_bits(__m128 a, __m128 b)
{
    return _mm_cmpeq_epi32(_mm_castps_si128(a), _mm_castps_si128(b));
}

// The three vectors as they lie in memory.
struct Stored {
    __m128 a, b, c;
};

static inline Stored load_stored(const Point3D* p)
{
    const float* f = &p->x;
    return {_mm_loadu_ps(f), _mm_loadu_ps(f + 4), _mm_loadu_ps(f + 8)};
}

static inline Coordinates regroup(Stored s)
{
    const __m128 yz = pick<1, 2, 0, 1>(s.a, s.b);  // y0 z0 y1 z1
    const __m128 xy = pick<2, 3, 1, 2>(s.b, s.c);  // x2 y2 x3 y3
    return {pick<0, 3, 0, 2>(s.a, xy), pick<0, 2, 1, 3>(yz, xy), pick<1, 3, 0, 3>(yz, s.c)};
}

static inline Stored ungroup(Coordinates v)
{
    const __m128 xy = pick<0, 2, 0, 2>(v.x, v.y);   // x0 x2 y0 y2
    const __m128 zx = pick<0, 1, 1, 3>(v.z, v.x);   // z0 z1 x1 x3
    const __m128 yz = pick<1, 3, 1, 3>(v.y, v.z);   // y1 y3 z1 z3
    const __m128 zzxx = pick<2, 2, 3, 3>(v.z, zx);  // z2 z2 x3 x3
    // Parenthesised: where the intrinsics are macros (sse2.h), a template's
    // commas would split their arguments.
    return {(pick<0, 2, 0, 2>(xy, zx)), (pick<0, 2, 1, 3>(yz, xy)), (pick<0, 2, 1, 3>(zzxx, yz))};
}

static inline void put_stored(Point3D* p, Stored s)
{
    float* f = &p->x;
    _mm_storeu_ps(f, s.a);
    _mm_storeu_ps(f + 4, s.b);
    _mm_storeu_ps(f + 8, s.c);
}

static inline Coordinates load(const Point3D* p)
{
    return regroup(load_stored(p));
}

static inline void store(Point3D* p, Coordinates v)
{
    put_stored(p, ungroup(v));
}

// rotate_cube's transform of four corners: each lane rounds every product
// and sum to float on its own, as the scalar operations would. y' takes the
// old z and z' has no y term: the program's own transform, not a textbook
// rotation about the x axis.
static inline Coordinates turn(Coordinates p, __m128 cA, __m128 sA, __m128 cB, __m128 sB)
{
    return {_mm_sub_ps(_mm_mul_ps(p.x, cB), _mm_mul_ps(p.z, sB)), _mm_sub_ps(_mm_mul_ps(p.y, cA), _mm_mul_ps(p.z, sA)),
            _mm_add_ps(_mm_mul_ps(p.x, sB), _mm_mul_ps(p.z, cB))};
}

}  // namespace corner_lanes
