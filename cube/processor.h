// What the processor offers beyond the baseline, asked once.
#pragma once

// The wide builds of the motion and the formatter are x86-64 code, built
// there alone (CUBE_WIDE_BUILDS, set by the build); elsewhere the baseline
// build is the only one.

// AVX2, which the wide formatter and the wide motion need; false where
// they are not built.
bool processor_has_avx2();
