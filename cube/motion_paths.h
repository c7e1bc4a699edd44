// The two builds of the frame's motion behind move_and_turn, which takes
// the wide one where the processor runs it. Both give the same floats.
#pragma once

#include <cstdint>

#include "model.h"
#include "sincos_float.h"

// turn is the angle's sine and cosine, by reference: each is broadcast
// straight from memory, where a pair of floats in one register takes
// several steps to split.

// Any processor.
void move_and_turn_baseline(Point3D* corners, const std::int32_t* area, const SinCos& turn);

// Needs AVX2: only where processor_has_avx2(), in x86-64 builds.
void move_and_turn_wide(Point3D* corners, const std::int32_t* area, const SinCos& turn);
