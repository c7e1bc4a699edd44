#include "frame.h"
#include "model.h"
#include "trace.h"

// Kept for a future screen output; nothing calls them.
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
