#pragma once

// A benchmark that measures nothing must fail, never print a figure as met:
// a time or size of zero or less (a clock never started or stopped, a
// stage never seen) ends the run here, with what was missed.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

// Gives value when it is a measurement: finite and above zero.
inline double Measured(double value, const char *what)
{
    if (!(value > 0) || !std::isfinite(value)) {
        std::fprintf(stderr, "measured nothing: %s is %g\n", what, value);
        std::exit(3);
    }
    return value;
}

// The median of values, each a measurement.
inline double MeasuredMedian(std::vector<double> values, const char *what)
{
    if (values.empty()) {
        std::fprintf(stderr, "measured nothing: no %s\n", what);
        std::exit(3);
    }
    for (const double value : values)
        Measured(value, what);
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
