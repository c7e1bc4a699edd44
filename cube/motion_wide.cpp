// A frame's motion for processors with AVX2: the eight corners' x, y and z
// each in one register. Built with -mavx2; called only where the processor
// has it. Every lane rounds each sum and product to float on its own, as
// the corner-by-corner steps do.
#include <immintrin.h>

#include <bit>
#include <cstdint>

#include "motion_paths.h"
#include "reversals.h"

namespace {

#define WIDE_INLINE inline __attribute__((always_inline))

// Eight corners, 24 floats x0 y0 z0 x1 ... z7, as three registers a, b, c,
// regrouped as a register of each coordinate: coordinate k of corner i is
// float 3i + k, lane (3i + k) % 8 of register (3i + k) / 8.
struct Coordinates {
    __m256 x, y, z;
};

template <int k>
WIDE_INLINE __m256 gather(__m256 a, __m256 b, __m256 c)
{
    const __m256i index = _mm256_setr_epi32(k, 3 + k, 6 + k, 1 + k, 4 + k, 7 + k, 2 + k, 5 + k);
    const __m256 fromA = _mm256_permutevar8x32_ps(a, index), fromB = _mm256_permutevar8x32_ps(b, index),
                 fromC = _mm256_permutevar8x32_ps(c, index);
    // The corners whose coordinate k lies in b and in c.
    constexpr int inB = k == 0 ? 0x38 : k == 1 ? 0x18 : 0x1C, inC = k == 0 ? 0xC0 : 0xE0;
    return _mm256_blend_ps(_mm256_blend_ps(fromA, fromB, inB), fromC, inC);
}

// The corners the last call stored, as stored and as regrouped. Where the
// corners to move have exactly those bits, the regrouped lanes are theirs:
// regrouping only moves floats about.
struct Kept {
    __m256 a, b, c;
    Coordinates lanes;
};
Kept kept = {};

// Whether a, b and c have the bits of the kept corners: one test of the
// bits that differ.
WIDE_INLINE bool same_as_kept(__m256 a, __m256 b, __m256 c)
{
    const auto differ = [](__m256 x, __m256 y) {
        return _mm256_xor_si256(_mm256_castps_si256(x), _mm256_castps_si256(y));
    };
    const __m256i any = _mm256_or_si256(_mm256_or_si256(differ(a, kept.a), differ(b, kept.b)), differ(c, kept.c));
    return _mm256_testz_si256(any, any) != 0;
}

WIDE_INLINE Coordinates load(const Point3D* p)
{
    const float* f = &p->x;
    const __m256 a = _mm256_loadu_ps(f), b = _mm256_loadu_ps(f + 8), c = _mm256_loadu_ps(f + 16);
    // Nearly always the corners the last frame left. Their lanes spare
    // the regrouping, and the motion need not wait for the loads: the
    // comparison only decides a branch that is nearly always predicted.
    if (same_as_kept(a, b, c))
        return kept.lanes;
    return {gather<0>(a, b, c), gather<1>(a, b, c), gather<2>(a, b, c)};
}

// Register r of the 24 floats: float 8r + j is coordinate (8r + j) % 3 of
// corner (8r + j) / 3.
constexpr int lanes_of(int r, int coordinate)
{
    int mask = 0;
    for (int j = 0; j < 8; ++j)
        mask |= ((8 * r + j) % 3 == coordinate) << j;
    return mask;
}

template <int r>
WIDE_INLINE __m256 scatter(Coordinates v)
{
    const __m256i index = _mm256_setr_epi32(8 * r / 3, (8 * r + 1) / 3, (8 * r + 2) / 3, (8 * r + 3) / 3,
                                            (8 * r + 4) / 3, (8 * r + 5) / 3, (8 * r + 6) / 3, (8 * r + 7) / 3);
    return _mm256_blend_ps(
        _mm256_blend_ps(_mm256_permutevar8x32_ps(v.x, index), _mm256_permutevar8x32_ps(v.y, index), lanes_of(r, 1)),
        _mm256_permutevar8x32_ps(v.z, index), lanes_of(r, 2));
}

WIDE_INLINE void store(Point3D* p, Coordinates v)
{
    float* f = &p->x;
    kept = {scatter<0>(v), scatter<1>(v), scatter<2>(v), v};
    _mm256_storeu_ps(f, kept.a);
    _mm256_storeu_ps(f + 8, kept.b);
    _mm256_storeu_ps(f + 16, kept.c);
}

// Bit i set where corner i would reverse the velocity; NaN fails both tests.
WIDE_INLINE unsigned outside(__m256 place, __m256 limit)
{
    return static_cast<unsigned>(_mm256_movemask_ps(
        _mm256_or_ps(_mm256_cmp_ps(place, limit, _CMP_GE_OQ), _mm256_cmp_ps(place, _mm256_setzero_ps(), _CMP_LE_OQ))));
}

// One coordinate of the eight corners, and the velocity along it.
WIDE_INLINE __m256 bounce(__m256 place, float& velocity, float limit)
{
    const __m256 v = _mm256_set1_ps(velocity), bound = _mm256_set1_ps(limit);
    const __m256 forward = _mm256_add_ps(place, v), back = _mm256_sub_ps(place, v);
    const unsigned entry = reversal_entry(outside(forward, bound), outside(back, bound));
    // Bit i of reversedAt into the sign bit of lane i, which the blend reads.
    const __m256i reversed = _mm256_sllv_epi32(_mm256_set1_epi32(static_cast<int>(entry)),
                                               _mm256_setr_epi32(31, 30, 29, 28, 27, 26, 25, 24));
    // reversedAfter onto the velocity's sign.
    velocity = std::bit_cast<float>(std::bit_cast<std::uint32_t>(velocity) ^ (entry << 16 & 0x80000000u));
    return _mm256_blendv_ps(forward, back, _mm256_castsi256_ps(reversed));
}

}  // namespace

void move_and_turn_wide(Point3D* corners, const std::int32_t* area, const SinCos& turn)
{
    Coordinates p = load(corners);
    p.x = bounce(p.x, velocityX, static_cast<float>(area[0]));
    p.y = bounce(p.y, velocityY, static_cast<float>(area[1]));
    // translate adds dz = 0 too, which turns a z of -0 into +0.
    p.z = _mm256_add_ps(p.z, _mm256_setzero_ps());
    const __m256 c = _mm256_set1_ps(turn.cosine), s = _mm256_set1_ps(turn.sine);
    // rotate_cube's transform with both angles the same.
    store(corners, {_mm256_sub_ps(_mm256_mul_ps(p.x, c), _mm256_mul_ps(p.z, s)),
                    _mm256_sub_ps(_mm256_mul_ps(p.y, c), _mm256_mul_ps(p.z, s)),
                    _mm256_add_ps(_mm256_mul_ps(p.x, s), _mm256_mul_ps(p.z, c))});
}
