// A direction's angle, to the precision a bound needs.
#pragma once

#include <cmath>
#include <numbers>

// atan2(y, x) within 2e-5 radians: Abramowitz and Stegun's polynomial
// (4.4.49) for the octant, with no tables. The C library's atan2 reads
// tables that a cycle would fetch from memory every second; a ring's
// degree range needs far less, since it keeps degrees to spare.
inline double angle_of(double y, double x)
{
    constexpr double kPi = std::numbers::pi;
    const double ax = std::fabs(x), ay = std::fabs(y);
    if (ax == 0 && ay == 0)
        return 0;
    const bool steep = ay > ax;
    const double t = steep ? ax / ay : ay / ax, t2 = t * t;
    double a = t * (0.9998660 + t2 * (-0.3302995 + t2 * (0.1801410 + t2 * (-0.0851330 + t2 * 0.0208351))));
    if (steep)
        a = kPi / 2 - a;
    if (x < 0)
        a = kPi - a;
    return y < 0 ? -a : a;
}
