// The cube's own frame loop, writing from a given frame on: the frames
// before it are moved and turned by the same code but not formatted, so
// the late trace is reached in a second instead of 24 GB of output.
// Usage: cube_from_frame FIRST_FRAME
#include <cstdlib>

#include "frame.h"
#include "model.h"
#include "trace.h"

int main(int argc, char** argv)
{
    const long long first = argc > 1 ? std::atoll(argv[1]) : 0;
    float angle = 0;
    for (long long frame = 0; frame < first; ++frame) {
        move_cube(angle);
        angle += rotationSpeed;
    }
    for (;;) {  // as the program's main
        move_cube(angle);
        draw_cube(vertices, screen);
        angle += rotationSpeed;
    }
}
