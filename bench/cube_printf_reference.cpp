// The cube's frame loop printing through stdout's ordinary buffering.
#include "cube_printf_reference.h"
#include "frame.h"

int main()
{
    float angle = 0;
    for (;;) {
        move_cube(angle);
        draw_cube_printf(stdout, vertices);
        angle += rotationSpeed;
    }
}
