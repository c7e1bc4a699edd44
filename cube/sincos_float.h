// The sine and cosine of a float angle as the cube turns by them: computed
// in double precision and rounded to float.
#pragma once

struct SinCos {
    float sine, cosine;
};

// Exactly the C library's sincos of the widened angle, each result rounded
// to float; for most angles without calling it.
SinCos sincos_float(float angle);
