// One frame of the cube's motion, shared by the program and its tests.
#pragma once

#include "model.h"

// Moves and bounces every corner, then turns the cube by angle.
inline void move_cube(float angle)
{
    for (int i = 0; i < 8; ++i) {
        // A reversal by corner i already applies to corner i + 1.
        translate(&vertices[i], velocityX, velocityY, 0);
        handle_collision(&vertices[i], screen);
    }
    rotate_cube(vertices, angle, angle);
    // The next frame's turn, worked out while this frame is printed: the
    // caller steps the angle by rotationSpeed.
    prepare_turn(angle + rotationSpeed);
}
