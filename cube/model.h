// The cube's corners, its bounce area and its motion.
#pragma once

#include <cstdint>

struct Point3D {
    float x;
    float y;
    float z;
};

extern Point3D vertices[8];
extern std::int32_t screen[2];  // width, height of the bounce area
extern float velocityX;
extern float velocityY;
extern float rotationSpeed;

void rotate_cube(Point3D* corners, float angleX, float angleY);

// One frame's motion of the eight corners: translate by the velocities and
// handle_collision with area on corner 0, 1, ... 7 in turn (a reversal by
// corner i applies to corner i + 1), then rotate_cube by angle and angle.
// Worked out together, with the corners loaded and stored once.
void move_and_turn(Point3D* corners, const std::int32_t* area, float angle);

// Works out the sine and cosine of an angle that rotate_cube will be given
// next, so that the processor can do it while other work goes on.
void prepare_turn(float angle);

// Inline, so that the frame loop keeps the velocities in registers rather
// than storing and loading them around a call for every corner.
inline void translate(Point3D* p, float dx, float dy, float dz)
{
    p->x += dx;
    p->y += dy;
    p->z += dz;
}

inline void handle_collision(Point3D* p, const std::int32_t* area)
{
    const float w = static_cast<float>(area[0]);
    const float h = static_cast<float>(area[1]);
    // NaN fails every comparison, so it never reverses anything. The
    // selects, not branches, keep bounces from costing mispredictions.
    const bool outsideX = p->x >= w || p->x <= 0;
    const bool outsideY = p->y >= h || p->y <= 0;
    velocityX = outsideX ? -velocityX : velocityX;
    velocityY = outsideY ? -velocityY : velocityY;
}
