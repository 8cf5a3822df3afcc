// Amp: input trim, biased-tanh drive, RBJ bass and treble shelves, warmth low-pass.
#include "engine/stages/Amp.h"

#include "engine/dsp/Dsp.h"
#include "engine/dsp/StereoLanes.h"

#include <array>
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

// Every value the amp carries from one sample to the next (const with a const amp).
template <typename AmpType>
auto statesOf (AmpType& a) noexcept
{
    return std::array { &a.bassL.z1, &a.bassL.z2, &a.bassR.z1, &a.bassR.z2, &a.trebleL.z1, &a.trebleL.z2,
                        &a.trebleR.z1, &a.trebleR.z2, &a.warmthL, &a.warmthR };
}
} // namespace

void Amp::prepare (float sampleRate) noexcept
{
    warmthL = warmthR = 0.0f;
    curve.prepare (0.02f, sampleRate);
}

void Amp::refresh (const EngineParams& params) noexcept
{
    const float fs = params.sampleRate;
    setLowShelf (bassL, bassR, params.bass, bassOmegaTimesRate / fs);
    setHighShelf (trebleL, trebleR, params.treble, trebleOmegaTimesRate / fs);

    // The corner falls from 18 kHz to 2.5 kHz as warmth rises.
    warmthCoef = dsp::onePoleCoef (18000.0f - 15500.0f * params.warmth, fs);

    // N cancels the biased tanh's slope at 0, so small signals gain exactly 1 + 0.8 x drive.
    previousCurve = { driveGain, driveOffset, driveNorm, driveBias };
    driving = params.drive > stageThreshold;
    driveBias = 0.1f * params.drive;
    driveGain = 1.0f + 5.0f * params.drive;
    driveOffset = std::tanh (0.1f * params.drive);
    driveNorm = (1.0f + 0.8f * params.drive) / (driveGain * (1.0f - driveOffset * driveOffset));
}

void Amp::settle() noexcept
{
    for (float* state : statesOf (*this))
        dsp::settle (*state);
}

bool Amp::isAtRest() const noexcept
{
    for (const float* state : statesOf (*this))
        if (*state != 0.0f)
            return false;
    return true;
}

void Amp::process (float* left, float* right, int numSamples, const EngineParams& params) noexcept
{
    // Nothing glides here: the curve is fully in or out.
    const bool driven = params.drive > stageThreshold;
    curve.snap (driven);
    const float bias = 0.1f * params.drive;

    // The drive runs first over the whole stretch, so the library calls do not spill the filters'
    // states out of their registers at every sample.
    if (driven)
        for (float* channel : { left, right })
            for (int j = 0; j < numSamples; ++j)
                // The bias makes the curve asymmetric: it squashes the negative side harder.
                channel[j] = driveNorm * (std::tanh (driveGain * (channel[j] * inputTrim) + bias) - driveOffset);

    filter (left, right, numSamples, driven);
}

void Amp::glide (float* left, float* right, int numSamples, const EngineParams& to) noexcept
{
    const float bias = 0.1f * to.drive;
    const bool curveStill = previousCurve.gain == driveGain && previousCurve.bias == driveBias;
    if (curveStill && curve.weight == (driving ? 1.0f : 0.0f))
    {
        process (left, right, numSamples, to);
        return;
    }

    const auto gain = Ramp::across (previousCurve.gain, driveGain, numSamples);
    const auto offset = Ramp::across (previousCurve.offset, driveOffset, numSamples);
    const auto norm = Ramp::across (previousCurve.norm, driveNorm, numSamples);
    const auto biasAt = Ramp::across (previousCurve.bias, bias, numSamples);
    for (int j = 0; j < numSamples; ++j)
    {
        const float weight = curve.next (driving);
        for (float* channel : { left, right })
        {
            const float trimmed = channel[j] * inputTrim;
            const float driven = norm.at (j) * (std::tanh (gain.at (j) * trimmed + biasAt.at (j)) - offset.at (j));
            channel[j] = trimmed + weight * (driven - trimmed);
        }
    }
    filter (left, right, numSamples, true);
}

// Both channels side by side, left in lane 0 and right in lane 1, each lane doing its channel's
// scalar operations in their order; the filter states stay in registers through the stretch.
void Amp::filter (float* left, float* right, int numSamples, bool trimmed) noexcept
{
    using lanes::pair;

    struct Section
    {
        simd::Float4 b0, b1, b2, a1, a2, z1, z2;
    };
    const auto load = [] (const Biquad& l, const Biquad& r) {
        return Section { simd::set1 (l.b0), simd::set1 (l.b1), simd::set1 (l.b2), simd::set1 (l.a1),
                         simd::set1 (l.a2), pair (l.z1, r.z1), pair (l.z2, r.z2) };
    };
    const auto store = [] (const Section& f, Biquad& l, Biquad& r) {
        l.z1 = lanes::left (f.z1), r.z1 = lanes::right (f.z1);
        l.z2 = lanes::left (f.z2), r.z2 = lanes::right (f.z2);
    };
    // Transposed direct form II.
    const auto run = [] (Section& f, simd::Float4 x) {
        const simd::Float4 y = simd::add (simd::mul (f.b0, x), f.z1);
        f.z1 = simd::sub (simd::add (f.z2, simd::mul (f.b1, x)), simd::mul (f.a1, y));
        f.z2 = simd::sub (simd::mul (f.b2, x), simd::mul (f.a2, y));
        return y;
    };

    // Both channels' sections share their coefficients.
    Section bass = load (bassL, bassR), treble = load (trebleL, trebleR);
    simd::Float4 warmth = pair (warmthL, warmthR);
    const simd::Float4 trim = simd::set1 (inputTrim), warmthStep = simd::set1 (warmthCoef);

    for (int j = 0; j < numSamples; ++j)
    {
        simd::Float4 x = pair (left[j], right[j]);
        if (! trimmed)
            x = simd::mul (x, trim);

        const simd::Float4 y = run (treble, run (bass, x));
        warmth = simd::add (warmth, simd::mul (warmthStep, simd::sub (y, warmth)));
        left[j] = lanes::left (warmth);
        right[j] = lanes::right (warmth);
    }

    store (bass, bassL, bassR);
    store (treble, trebleL, trebleR);
    warmthL = lanes::left (warmth);
    warmthR = lanes::right (warmth);
    settle();
}

} // namespace vl
