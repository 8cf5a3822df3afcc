#pragma once

#include <cmath>
#include <vector>

// The frequency between lowHz and highHz where `x` has the most energy: a coarse Goertzel scan,
// then two finer ones around the peak, good to well under a cent on a second of a held note.
inline double strongestFrequency (const std::vector<float>& x, double sampleRate, double lowHz, double highHz)
{
    const auto power = [&] (double hz) {
        const double coefficient = 2.0 * std::cos (2.0 * M_PI * hz / sampleRate);
        double s1 = 0.0, s2 = 0.0;
        for (const float v : x)
        {
            const double s0 = v + coefficient * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        return s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    };

    double best = lowHz, step = (highHz - lowHz) / 200.0;
    for (double hz = lowHz; hz <= highHz; hz += step)
        if (power (hz) > power (best))
            best = hz;
    for (int pass = 0; pass < 2; ++pass)
    {
        const double centre = best;
        for (double hz = centre - step; hz <= centre + step; hz += step / 20.0)
            if (power (hz) > power (best))
                best = hz;
        step /= 20.0;
    }
    return best;
}
