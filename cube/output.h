// Standard output of the trace, chosen once by what standard output is: a
// terminal gets each frame as soon as it is complete; a pipe gets pages of
// the process's own memory handed to it (no copy); anything else gets
// large blocks. Every failure ends the process with a message after an
// exact prefix of the trace.
#pragma once

#include <cstddef>

// Where the next frame is to be formatted: room for at least max bytes.
char* output_space(std::size_t max);

// The frame of that many bytes just formatted at output_space() is done.
void output_commit(std::size_t bytes);
