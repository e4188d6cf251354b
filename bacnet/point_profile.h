#pragma once

namespace bacnet {

// How a simulated point's value moves with time (seconds since the
// simulator started).
struct PointProfile {
    enum class Shape { Constant, Ramp, Sine };
    Shape shape = Shape::Constant;
    double base = 0.0;       // the constant, the ramp's start, the sine's offset
    double rate = 0.0;       // ramp: change per second
    double amplitude = 0.0;  // sine
    double period = 1.0;     // sine: seconds, positive

    static PointProfile constant(double value);
    static PointProfile ramp(double start, double ratePerSecond);
    // Throws std::invalid_argument unless periodSeconds is positive.
    static PointProfile sine(double offset, double amplitude, double periodSeconds);

    double valueAt(double seconds) const;
};

}  // namespace bacnet
