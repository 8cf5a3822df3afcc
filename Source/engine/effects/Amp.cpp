// Amp: input trim, biased-tanh drive, RBJ bass and treble shelves, warmth low-pass.
#include "engine/Dsp.h"
#include "engine/VorlEngine.h"

#include <cmath>

namespace vl
{

namespace
{
constexpr float inputTrim = 0.55f;
constexpr float bassOmegaTimesRate = 1256.6371f;    // 2 pi x 200 Hz
constexpr float trebleOmegaTimesRate = 18849.557f;  // 2 pi x 3000 Hz

struct ShelfTerms
{
    float a, c, k; // A, cos w, 2 sqrt(A) alpha
};

// Audio EQ Cookbook shelf with slope S = 1.
ShelfTerms shelfTerms (float gainDb, float omega) noexcept
{
    const float a = std::pow (10.0f, gainDb / 40.0f);
    const float alpha = std::sin (omega) / 2.0f * 1.4142135f;
    return { a, std::cos (omega), 2.0f * std::sqrt (a) * alpha };
}

// Writes new coefficients into both channels' sections; their states carry on.
void setCoefficients (Biquad& left, Biquad& right, float b0, float b1, float b2, float a1, float a2) noexcept
{
    for (auto* f : { &left, &right })
    {
        f->b0 = b0;
        f->b1 = b1;
        f->b2 = b2;
        f->a1 = a1;
        f->a2 = a2;
    }
}

void setLowShelf (Biquad& left, Biquad& right, float gainDb, float omega) noexcept
{
    const auto [a, c, k] = shelfTerms (gainDb, omega);
    const float a0 = (a + 1.0f) + (a - 1.0f) * c + k;
    setCoefficients (left, right,
                     a * ((a + 1.0f) - (a - 1.0f) * c + k) / a0,
                     2.0f * a * ((a - 1.0f) - (a + 1.0f) * c) / a0,
                     a * ((a + 1.0f) - (a - 1.0f) * c - k) / a0,
                     -2.0f * ((a - 1.0f) + (a + 1.0f) * c) / a0,
                     ((a + 1.0f) + (a - 1.0f) * c - k) / a0);
}

void setHighShelf (Biquad& left, Biquad& right, float gainDb, float omega) noexcept
{
    const auto [a, c, k] = shelfTerms (gainDb, omega);
    const float a0 = (a + 1.0f) - (a - 1.0f) * c + k;
    setCoefficients (left, right,
                     a * ((a + 1.0f) + (a - 1.0f) * c + k) / a0,
                     -2.0f * a * ((a - 1.0f) + (a + 1.0f) * c) / a0,
                     a * ((a + 1.0f) + (a - 1.0f) * c - k) / a0,
                     2.0f * ((a - 1.0f) - (a + 1.0f) * c) / a0,
                     ((a + 1.0f) - (a - 1.0f) * c - k) / a0);
}

// Transposed direct form II.
float filter (Biquad& f, float x) noexcept
{
    const float y = f.b0 * x + f.z1;
    f.z1 = f.z2 + f.b1 * x - f.a1 * y;
    f.z2 = f.b2 * x - f.a2 * y;
    return y;
}
} // namespace

void VorlEngine::refreshAmp() noexcept
{
    const float fs = params.sampleRate;
    setLowShelf (bassL, bassR, params.bass, bassOmegaTimesRate / fs);
    setHighShelf (trebleL, trebleR, params.treble, trebleOmegaTimesRate / fs);

    // The corner falls from 18 kHz to 2.5 kHz as warmth rises.
    warmthCoef = dsp::onePoleCoef (18000.0f - 15500.0f * params.warmth, fs);

    // N cancels the biased tanh's slope at 0, so small signals gain exactly 1 + 0.8 x drive.
    driveGain = 1.0f + 5.0f * params.drive;
    driveOffset = std::tanh (0.1f * params.drive);
    driveNorm = (1.0f + 0.8f * params.drive) / (driveGain * (1.0f - driveOffset * driveOffset));
}

// Settles states that silence has left at specks far below hearing: with flush-to-zero a
// one-pole's step rounds to zero a little above the smallest normal number and it stalls there.
void VorlEngine::settleAmp() noexcept
{
    constexpr float stateFloor = 1.0e-18f;
    for (float* state : { &bassL.z1, &bassL.z2, &bassR.z1, &bassR.z2, &trebleL.z1, &trebleL.z2,
                          &trebleR.z1, &trebleR.z2, &warmthL, &warmthR })
        if (std::abs (*state) < stateFloor)
            *state = 0.0f;
}

void VorlEngine::ampSample (float& left, float& right) noexcept
{
    left *= inputTrim;
    right *= inputTrim;

    if (params.drive > stageThreshold)
    {
        // The bias makes the curve asymmetric: it squashes the negative side harder.
        const float bias = 0.1f * params.drive;
        left = driveNorm * (std::tanh (driveGain * left + bias) - driveOffset);
        right = driveNorm * (std::tanh (driveGain * right + bias) - driveOffset);
    }

    left = filter (trebleL, filter (bassL, left));
    right = filter (trebleR, filter (bassR, right));

    warmthL += warmthCoef * (left - warmthL);
    warmthR += warmthCoef * (right - warmthR);
    left = warmthL;
    right = warmthR;
}

} // namespace vl
