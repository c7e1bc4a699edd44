// Prints the panel's lines as the running system gives them, one
// "label value" a line: for the address test in a network namespace.
#include <cstdio>

#include "panel_sources.h"

int main()
{
    const Panel panel = read_panel(system_sources());
    for (int i = 0; i < panel.count; ++i)
        std::printf("%s %s\n", panel.lines[i].label, panel.lines[i].value);
    return 0;
}
