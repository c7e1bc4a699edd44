// One frame of the cube's motion, shared by the program and its tests.
#pragma once

#include "model.h"

// Moves and bounces every corner, then turns the cube by angle.
inline void move_cube(float angle)
{
    move_and_turn(vertices, screen, angle);
    // The next frame's turn, worked out while this frame is printed: the
    // caller steps the angle by rotationSpeed.
    prepare_turn(angle + rotationSpeed);
}
