#include "hand.h"

#include <algorithm>
#include <cmath>

#include "blend.h"
#include "canvas.h"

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

// Where a hand lies: its half width and the vector from the centre to
// the middle of its rounded tip; its pixels lie within margin of that line.
struct HandShape {
    double hw, dx, dy, margin;
};

HandShape hand_shape(double angle, int length)
{
    const double hw = half_width(length);
    // The rounded tip ends length pixels from the centre. Screen y grows
    // downwards, so the upward-pointing angle pi/2 subtracts.
    const double reach = length >= 0 ? std::max(length - hw, 0.0) : std::min(length + hw, 0.0);
    return {hw, std::cos(angle) * reach, -std::sin(angle) * reach, hw + 1};
}

// The rows of a hand within [left, right) x [top, bottom) and, on each, the
// span of pixels it can cover: only pixels within outer reach of the hand's
// line, a short span across the line rather than the whole box. Its drawing
// and the marking of what it covers walk the same spans.
template <typename Visit>
void hand_spans(const HandShape& shape, double left, double top, double right, double bottom, Visit visit)
{
    const double dx = shape.dx, dy = shape.dy;
    const double endX = kCentreX + dx, endY = kCentreY + dy;
    left = std::max(std::min(kCentreX, endX) - shape.margin, left);
    top = std::max(std::min(kCentreY, endY) - shape.margin, top);
    right = std::min(std::max(kCentreX, endX) + shape.margin, right);
    bottom = std::min(std::max(kCentreY, endY) + shape.margin, bottom);
    const double outer = shape.hw + 0.5;  // beyond it no pixel is covered at all
    const double reachLength = std::sqrt(dx * dx + dy * dy);
    const double ux = reachLength > 0 ? dx / reachLength : 1, uy = reachLength > 0 ? dy / reachLength : 0;
    for (auto y = static_cast<std::int64_t>(top); y < bottom; ++y) {
        const double py = static_cast<double>(y) + 0.5 - kCentreY;
        double spanLeft = left, spanRight = right;
        if (std::abs(uy) > 1e-9) {
            // |px * uy - py * ux| <= outer, solved for px.
            double a = (py * ux - outer) / uy, b = (py * ux + outer) / uy;
            if (a > b)
                std::swap(a, b);
            spanLeft = std::max(spanLeft, std::floor(kCentreX + a - 0.5));
            spanRight = std::min(spanRight, std::ceil(kCentreX + b - 0.5) + 1);
        }
        if (spanLeft < spanRight)
            visit(y, py, spanLeft, spanRight);
    }
}

}  // namespace

void draw_hand(Canvas fb, double angle, int length, std::uint32_t color, fb_var_screeninfo vinfo)
{
    if (!std::isfinite(angle))
        return;
    // A canvas window the hand cannot reach (it lies within its length and
    // 7 pixels of the centre) is left before any of the work.
    const CanvasArea area = canvas_area(fb, vinfo);
    const double bound = std::abs(static_cast<double>(length)) + 8;
    if (kCentreX + bound < static_cast<double>(area.left) || kCentreX - bound > static_cast<double>(area.right) ||
        kCentreY + bound < static_cast<double>(area.top) || kCentreY - bound > static_cast<double>(area.bottom))
        return;
    const HandShape shape = hand_shape(angle, length);
    const double dx = shape.dx, dy = shape.dy;
    const double lengthSquared = dx * dx + dy * dy;
    const double outer = shape.hw + 0.5;
    const double outerSquared = outer * outer;
    hand_spans(shape, static_cast<double>(area.left), static_cast<double>(area.top), static_cast<double>(area.right),
               static_cast<double>(area.bottom), [&](std::int64_t y, double py, double spanLeft, double spanRight) {
                   for (auto x = static_cast<std::int64_t>(spanLeft); x < spanRight; ++x) {
                       // Distance from the pixel's centre to the segment: a capsule.
                       const double px = static_cast<double>(x) + 0.5 - kCentreX;
                       const double t =
                           lengthSquared > 0 ? std::clamp((px * dx + py * dy) / lengthSquared, 0.0, 1.0) : 0;
                       const double ex = px - t * dx, ey = py - t * dy;
                       const double squared = ex * ex + ey * ey;
                       if (squared >= outerSquared)
                           continue;  // beyond a rounded end: no square root needed
                       const double cover = std::clamp(outer - std::sqrt(squared), 0.0, 1.0);
                       // The spans lie inside the area.
                       blend_word(canvas_word(fb, area, x, y), color, static_cast<unsigned>(cover * 255 + 0.5));
                   }
               });
}

InkChunks hand_ink(double angle, int length, std::int64_t top, std::int64_t bottom)
{
    if (!std::isfinite(angle))
        return 0;
    InkChunks ink = 0;
    hand_spans(hand_shape(angle, length), 0, static_cast<double>(top), 64.0 * kChunkPixels, static_cast<double>(bottom),
               [&](std::int64_t, double, double spanLeft, double spanRight) {
                   ink |= ink_span(static_cast<std::int64_t>(std::floor(spanLeft)),
                                   static_cast<std::int64_t>(std::ceil(spanRight)));
               });
    return ink;
}

void mark_hand(ChangedChunks* chunks, double angle, int length)
{
    if (!std::isfinite(angle))
        return;
    // The spans as a window of the whole screen has them, on the screen the
    // chunks cover.
    hand_spans(hand_shape(angle, length), 0, 0, static_cast<double>(chunks->columns) * kChunkPixels,
               static_cast<double>(chunks->rows), [&](std::int64_t y, double, double spanLeft, double spanRight) {
                   mark_changed(chunks, static_cast<std::int64_t>(std::floor(spanLeft)), y,
                                static_cast<std::int64_t>(std::ceil(spanRight)), y + 1);
               });
}
