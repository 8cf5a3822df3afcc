// Every control swept while a chord rings, by a learned MIDI controller (128 steps over two
// seconds) and by automation as the renderer plays it (a new value every 64-sample block): what the sweep adds above
// 8 kHz, beyond what the louder of its two ends held still has there, is zipper noise.
#include "PluginProcessor.h"
#include "Render.h"
#include "engine/FlushToZero.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr double rate = 48000.0;
constexpr int block = 64;
constexpr int sweepController = 20;
const long sweepStart = (long) (0.25 * rate), sweepLength = (long) (2.0 * rate), totalLength = (long) (2.5 * rate);

#if VORL_SANITIZED
const std::vector<int> programs { 9 };
#else
const std::vector<int> programs { 0, 9, 25 };
#endif

// An eighth-order Butterworth high-pass at 8 kHz as four RBJ sections, in double.
double energyAbove8kHz (const std::vector<float>& x)
{
    double energy = 0.0;
    std::vector<double> y (x.begin(), x.end());
    for (const double q : { 0.50979558, 0.60134489, 0.89997622, 2.5629154 })
    {
        const double w = 2.0 * 3.141592653589793 * 8000.0 / rate, alpha = std::sin (w) / (2.0 * q), c = std::cos (w);
        const double a0 = 1.0 + alpha;
        const double b0 = (1.0 + c) / 2.0 / a0, b1 = -(1.0 + c) / a0, b2 = b0, a1 = -2.0 * c / a0, a2 = (1.0 - alpha) / a0;
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (auto& v : y)
        {
            const double out = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1, x1 = v, y2 = y1, y1 = out;
            v = out;
        }
    }
    for (const double v : y)
        energy += v * v;
    return energy;
}

double energyOf (const std::vector<float>& x)
{
    double energy = 0.0;
    for (const float v : x)
        energy += (double) v * v;
    return energy;
}

enum class Move
{
    heldAtMinimum,
    heldAtMaximum,
    byController,
    byAutomation
};

std::vector<vr::TimedEvent> pedalledChord()
{
    std::vector<vr::TimedEvent> events { { 0, { 0xB0, 64, 127 }, 3 } };
    for (const uint8_t key : { uint8_t { 60 }, uint8_t { 64 }, uint8_t { 67 } })
        events.push_back ({ 0, { 0x90, key, 100 }, 3 });
    return events;
}

// Both channels summed, played by the renderer as it plays a MIDI file and `--automate`.
std::vector<float> play (VorlProcessor& processor, const std::vector<vr::TimedEvent>& events, const vr::Automation& automation = {})
{
    const FlushToZero flushToZero;
    std::vector<float> mono;
    const vr::RenderPlan plan { rate, block, 2, totalLength, 0, {} };
    const auto sink = [&mono] (const float* const* channels, int, int numSamples) {
        for (int j = 0; j < numSamples; ++j)
            mono.push_back (channels[0][j] + channels[1][j]);
        return true;
    };
    vr::RenderStats stats;
    EXPECT_TRUE (vr::renderEvents (processor, events, plan, sink, {}, stats, automation));
    return mono;
}

// The chord from the first sample; the control moves from 0.25 s to 2.25 s.
std::vector<float> render (int program, int parameter, Move move)
{
    VorlProcessor processor;
    processor.applyProgram (program);
    auto* target = processor.getParameters()[parameter];
    target->setValueNotifyingHost (move == Move::heldAtMaximum ? 1.0f : 0.0f);
    processor.controllers.assign (sweepController, parameter);

    auto events = pedalledChord();
    vr::Automation automation;
    if (move == Move::byController)
        for (int k = 0; k < 128; ++k)
            events.push_back ({ sweepStart + k * sweepLength / 128, { 0xB0, (uint8_t) sweepController, (uint8_t) k }, 3 });
    if (move == Move::byAutomation)
    {
        automation.push_back ({ target, {} });
        for (long t = 0; t < sweepLength; t += block)
            automation.back().points.emplace_back (sweepStart + t, (float) t / (float) (sweepLength - block));
    }
    return play (processor, events, automation);
}

float largestStep (const std::vector<float>& x, long from)
{
    float largest = 0.0f;
    for (size_t i = (size_t) from; i < x.size(); ++i)
        largest = std::max (largest, std::abs (x[i] - x[i - 1]));
    return largest;
}

// How far below the signal the sweep's extra energy must stay. Two controls reshape what lies
// just above 8 kHz along their path, which the two held ends do not bound: wow's pitch wobble
// carries harmonics back and forth across the edge (swept within 0.2..1 it adds nothing at all,
// within 0.5..0.6 it reads -89 dB), and the room's size moves its modes (on the deep autopan
// program an automated sweep in the controller's own 128 steps adds nothing, the controller's
// path reads -85 dB). They are held to 80 and 85 dB.
double boundFor (const char* id)
{
    const std::string name (id);
    return name == "wow" ? -80.0 : name == "revSize" ? -85.0 : -90.0;
}

TEST (ControlSweep, NoControlAddsZipperNoiseAboveEightKilohertz)
{
    for (const int program : programs)
        for (int parameter = 0; parameter < vl::numParameters; ++parameter)
        {
            const double held = std::max (energyAbove8kHz (render (program, parameter, Move::heldAtMinimum)),
                                          energyAbove8kHz (render (program, parameter, Move::heldAtMaximum)));
            for (const auto move : { Move::byController, Move::byAutomation })
            {
                const auto swept = render (program, parameter, move);
                const double extra = energyAbove8kHz (swept) - held;
                const double db = 10.0 * std::log10 (std::max (extra, 1.0e-30) / energyOf (swept));
                EXPECT_LE (db, boundFor (vl::parameterSpecs[(size_t) parameter].id)) << vl::parameterSpecs[(size_t) parameter].id << " on program " << program
                                      << (move == Move::byController ? " by a controller" : " by automation");
            }
        }
}

TEST (ProgramChangeWhilePlaying, AMidiProgramChangeMovesTheRingingChordToTheNewSoundWithoutAStep)
{
    constexpr int barkyRock = 13;
    const long change = (long) (1.0 * rate);
    const auto onProgram = [] (int program) {
        VorlProcessor processor;
        processor.applyProgram (program);
        return play (processor, pedalledChord());
    };
    const auto before = onProgram (0), after = onProgram (barkyRock);
    const float ownStep = std::max (largestStep (before, block), largestStep (after, block));

    VorlProcessor processor;
    auto events = pedalledChord();
    events.push_back ({ change, { 0xC0, (uint8_t) barkyRock, 0 }, 2 });
    const auto changed = play (processor, events);

    EXPECT_LE (largestStep (changed, block), 2.0f * ownStep);
    double differenceFromBefore = 0.0, energy = 0.0;
    for (long i = change + (long) (0.1 * rate); i < totalLength; ++i)
    {
        differenceFromBefore += std::pow ((double) changed[(size_t) i] - before[(size_t) i], 2.0);
        energy += std::pow ((double) before[(size_t) i], 2.0);
    }
    EXPECT_GT (differenceFromBefore, 0.1 * energy) << "the chord sounds on the new program";
    EXPECT_EQ (changed.size(), before.size());
}

} // namespace
