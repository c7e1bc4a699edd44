#include "model.h"

#include <cfloat>
#include <cmath>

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

struct Turn {
    float sine, cosine;
};

// Sine and cosine in double precision, rounded to float. The last angle's
// values are kept: the frame loop passes the same angle twice, and the
// running angle stops growing once adding the step no longer changes it
// (after frame 22,918,663).
float lastAngle = NAN;
Turn last;

Turn turn(float angle)
{
    if (angle == lastAngle && std::signbit(angle) == std::signbit(lastAngle))
        return last;
    double s, c;
    ::sincos(static_cast<double>(angle), &s, &c);
    lastAngle = angle;
    last = {static_cast<float>(s), static_cast<float>(c)};
    return last;
}

}  // namespace

void prepare_turn(float angle)
{
    turn(angle);
}

void rotate_cube(Point3D* corners, float angleX, float angleY)
{
    const Turn a = turn(angleX);
    const Turn b = turn(angleY);
    const float cA = a.cosine, sA = a.sine, cB = b.cosine, sB = b.sine;

    for (int i = 0; i < 8; ++i) {
        Point3D& p = corners[i];
        const float x = p.x, y = p.y, z = p.z;
        // y' takes the old z and z' has no y term: the program's own
        // transform, not a textbook rotation about the x axis.
        p.x = x * cB - z * sB;
        p.y = y * cA - z * sA;
        p.z = x * sB + z * cB;
    }
}
