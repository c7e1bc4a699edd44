#include "frame.h"
#include "model.h"
#include "trace.h"

// Where a drawing of the cube on a screen would set up its device and show
// a finished frame. The cube writes text only, so they do nothing and
// nothing calls them.
void init_framebuffer() {}
void update_screen() {}

int main()
{
    float angle = 0;
    for (;;) {
        move_cube(angle);
        draw_cube(vertices, screen);
        angle += rotationSpeed;
    }
}
