// Standard output of the trace, chosen once by what standard output is: a
// terminal gets each frame as soon as it is complete; a pipe gets pages of
// the process's own memory handed to it (no copy); anything else gets
// large blocks. Every failure ends the process with a message after an
// exact prefix of the trace.
#pragma once

#include <cstddef>

// Whether frames go out one by one as they are committed (a terminal),
// rather than in blocks or pages. Decides the way out on the first call.
bool output_frame_by_frame();

// Where the next frame (or pair of frames) is to be formatted: room for at
// least max bytes.
char* output_space(std::size_t max);

// The text of that many bytes just formatted at output_space() is done.
void output_commit(std::size_t bytes);
