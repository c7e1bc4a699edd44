// What the processor offers beyond the x86-64 baseline, asked once.
#pragma once

// AVX2, which the wide formatter and the wide motion need.
bool processor_has_avx2();
