/*
 * Computes a simulated value purely from the elapsed seconds, so equal times give equal values and
 * no state needs advancing.
 */
#include "point_profile.h"

#include <cmath>
#include <stdexcept>

namespace bacnet {

PointProfile PointProfile::constant(double value)
{
    PointProfile profile;
    profile.base = value;
    return profile;
}

PointProfile PointProfile::ramp(double start, double ratePerSecond)
{
    PointProfile profile;
    profile.shape = Shape::Ramp;
    profile.base = start;
    profile.rate = ratePerSecond;
    return profile;
}

PointProfile PointProfile::sine(double offset, double amplitude, double periodSeconds)
{
    // The negated comparison also refuses NaN; a zero period would make valueAt divide by zero.
    if (!(periodSeconds > 0.0)) throw std::invalid_argument("sine period must be positive");
    PointProfile profile;
    profile.shape = Shape::Sine;
    profile.base = offset;
    profile.amplitude = amplitude;
    profile.period = periodSeconds;
    return profile;
}

double PointProfile::valueAt(double seconds) const
{
    switch (shape) {
    case Shape::Ramp:
        return base + rate * seconds;
    case Shape::Sine:
        // Offset 20, amplitude 5 and period 60 give 20 at 0 s and the peak, 25, at 15 s.
        return base + amplitude * std::sin(2.0 * M_PI * seconds / period);
    default:
        return base;
    }
}

}  // namespace bacnet
