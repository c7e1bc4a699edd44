#include "hand.h"

#include <algorithm>
#include <cmath>

#include "blend.h"

namespace {

// The centre of pixel (400, 300): the ring samples meet there.
constexpr double kCentreX = 400.5;
constexpr double kCentreY = 300.5;

double half_width(int length)
{
    // 100 pixels long: 8 wide; 150 long: about 5 wide.
    const double magnitude = std::abs(static_cast<double>(length));
    return magnitude < 1 ? 1 : std::clamp(400 / magnitude, 1.0, 6.0);
}

}  // namespace

void draw_hand(std::uint32_t* fb, double angle, int length, std::uint32_t color, fb_var_screeninfo vinfo)
{
    if (!std::isfinite(angle))
        return;
    const double hw = half_width(length);
    // The rounded tip ends length pixels from the centre. Screen y grows
    // downwards, so the upward-pointing angle pi/2 subtracts.
    const double reach = length >= 0 ? std::max(length - hw, 0.0) : std::min(length + hw, 0.0);
    const double dx = std::cos(angle) * reach;
    const double dy = -std::sin(angle) * reach;
    const double endX = kCentreX + dx, endY = kCentreY + dy;

    const double margin = hw + 1;
    const double left = std::max(std::min(kCentreX, endX) - margin, 0.0);
    const double top = std::max(std::min(kCentreY, endY) - margin, 0.0);
    const double right = std::min(std::max(kCentreX, endX) + margin, static_cast<double>(vinfo.xres_virtual));
    const double bottom = std::min(std::max(kCentreY, endY) + margin, static_cast<double>(vinfo.yres_virtual));
    const double lengthSquared = dx * dx + dy * dy;
    const double outerSquared = (hw + 0.5) * (hw + 0.5);

    for (auto y = static_cast<std::int64_t>(top); y < bottom; ++y) {
        for (auto x = static_cast<std::int64_t>(left); x < right; ++x) {
            // Distance from the pixel's centre to the segment: a capsule.
            const double px = static_cast<double>(x) + 0.5 - kCentreX;
            const double py = static_cast<double>(y) + 0.5 - kCentreY;
            const double t = lengthSquared > 0 ? std::clamp((px * dx + py * dy) / lengthSquared, 0.0, 1.0) : 0;
            const double ex = px - t * dx, ey = py - t * dy;
            const double squared = ex * ex + ey * ey;
            if (squared >= outerSquared)
                continue;  // most of the box: no square root for them
            const double cover = std::clamp(hw + 0.5 - std::sqrt(squared), 0.0, 1.0);
            blend_pixel(fb, x, y, color, static_cast<unsigned>(cover * 255 + 0.5), vinfo);
        }
    }
}
