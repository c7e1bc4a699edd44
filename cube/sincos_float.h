// The sine and cosine of a float angle as the cube turns by them: computed
// in double precision and rounded to float.
#pragma once

struct SinCos {
    float sine, cosine;
};

// Exactly the C library's sincos of the widened angle, each result rounded
// to float; for most angles without calling it.
SinCos sincos_float(float angle);

// The cube turns by an angle that grows by the same small step frame after
// frame: the next angle's sine and cosine follow from the last one's,
// turned through the step (four products and two sums), where the
// rounding to float is sure; now and then, and elsewhere, they are worked
// out afresh. The last angle's values are kept in double precision.
struct SinCosSteps {
    double angle = 0;
    alignas(16) double sinCos[2] = {0, 1};   // sine and cosine of angle
    double step = 0;                         // the last step turned through,
    alignas(16) double stepCos[2] = {1, 1};  // its cosine twice,
    alignas(16) double stepSin[2] = {0, 0};  // its sine, then minus it
    int stepsLeft = 0;                       // steps before the angle is worked out afresh
};

// Exactly sincos_float(angle), whatever angles came before.
SinCos sincos_float_after(SinCosSteps& steps, float angle);
