// The two builds of the frame formatter behind format_frame, which takes
// the wide one where the processor runs it. Both write the same text.
#pragma once

#include <cstddef>

#include "model.h"

// Any processor.
std::size_t format_frame_baseline(const Point3D* corners, char* out);

// Need AVX2: only where processor_has_avx2(), in x86-64 builds.
std::size_t format_frame_wide(const Point3D* corners, char* out);
std::size_t format_frames_wide(const Point3D* first, const Point3D* second, char* out);
