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

float increment (const EngineParams& params, const LfoControls& lfo, double bpm) noexcept
{
    if (! lfo.isSynced (params))
        return params.*lfo.rate / params.sampleRate;

    return (float) (bpm / 60.0 / beatsPerCycle (params, lfo) / (double) params.sampleRate);
}

void followSong (const EngineParams& params, const LfoControls& lfo, const Transport& song, float increment,
                 float& phase) noexcept
{
    if (! song.playing || ! lfo.isSynced (params))
        return;

    const double cycles = song.ppq / beatsPerCycle (params, lfo) - (double) increment;
    const auto fraction = (float) (cycles - std::floor (cycles));
    phase = fraction < 1.0f ? fraction : 0.0f; // a hair under a whole cycle rounds up to 1 in floats
}

} // namespace vl::lfoClock
