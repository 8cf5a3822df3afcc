#include "reverb/SornEngine.h"

namespace sn
{

void SornEngine::prepare (float newSampleRate)
{
    sampleRate = newSampleRate;
    needsRebuild = true;
}

void SornEngine::rebuild() noexcept
{
    needsRebuild = false;
}

void SornEngine::process (float*, float*, int) noexcept
{
    // The room itself is not in yet: the signal passes through dry.
    if (needsRebuild)
        rebuild();
}

} // namespace sn
