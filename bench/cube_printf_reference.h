// The cube's trace printed with the C library's formatted output, line by
// line: the yardstick the program's own writer is measured and checked against.
#pragma once

#include <cstdio>

#include "model.h"

inline void draw_cube_printf(std::FILE* out, const Point3D* v)
{
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        std::fprintf(out, "Drawing front edge from %f,%f to %f,%f\n", v[i].x, v[i].y, v[j].x, v[j].y);
        std::fprintf(out, "Drawing back edge from %f,%f to %f,%f\n", v[i + 4].x, v[i + 4].y, v[j + 4].x, v[j + 4].y);
        std::fprintf(out, "Connecting front to back edge %f,%f to %f,%f\n", v[i].x, v[i].y, v[i + 4].x, v[i + 4].y);
    }
}
