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

void translate(Point3D* p, float dx, float dy, float dz);
void handle_collision(Point3D* p, const std::int32_t* area);
void rotate_cube(Point3D* corners, float angleX, float angleY);
