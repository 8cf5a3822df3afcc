/*
 * Turns a synced LFO's note value into a per-sample phase increment at the song's tempo, and into
 * its phase at a song position.
 */
#include "engine/tempo/LfoClock.h"

#include "engine/tempo/NoteValues.h"

#include <cmath>

namespace vl::lfoClock
{

namespace
{
double beatsPerCycle (const EngineParams& params, const LfoControls& lfo) noexcept
{
    return noteValueAtRate (params.*lfo.rate, parameterSpecs[(size_t) lfo.rateParameter]).beats;
}
} // namespace

float syncedIncrement (const EngineParams& params, const LfoControls& lfo, double bpm) noexcept
{
    // Beats per second divided by beats per cycle and the sample rate. At 120 bpm, one beat per
    // cycle and 48 kHz this gives 2 / 48000.
    return (float) (bpm / 60.0 / beatsPerCycle (params, lfo) / (double) params.sampleRate);
}

float syncedPhase (const EngineParams& params, const LfoControls& lfo, double ppq, float increment) noexcept
{
    // Subtracting one increment gives the phase held before the advance that precedes the sample.
    const double cycles = ppq / beatsPerCycle (params, lfo) - (double) increment;
    const auto fraction = (float) (cycles - std::floor (cycles));
    return fraction < 1.0f ? fraction : 0.0f; // a hair under a whole cycle rounds up to 1 in floats
}

} // namespace vl::lfoClock
