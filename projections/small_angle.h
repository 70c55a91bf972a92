#pragma once
// Turning a known sine and cosine by a small angle, which spares the sincos
// of an iteration's next step.

// Below this angle the Taylor series of RotateBySmallAngle are exact to
// double precision.
inline constexpr double kSmallAngle = 0.003;

// Turns (s, c) = (sin x, cos x) into (sin (x + d), cos (x + d)) for |d| below
// kSmallAngle.
inline void RotateBySmallAngle(double& s, double& c, double d)
{
    const double d2 = d * d;
    const double sinD = d * (1 - d2 * (1.0 / 6) * (1 - d2 * (1.0 / 20)));
    const double cosD = 1 - d2 / 2 * (1 - d2 * (1.0 / 12) * (1 - d2 * (1.0 / 30)));
    const double s0 = s;
    s = s0 * cosD + c * sinD;
    c = c * cosD - s0 * sinD;
}
