#include "engine/room/Room.h"

#include <cstring>

namespace vl
{

void Room::refresh (const EngineParams& params) noexcept
{
    struct Setting
    {
        float& field;
        float value;
    };

    const Setting roomSettings[] = {
        { reverb.size, params.revSize },   { reverb.decay, params.revDecay }, { reverb.predelayMs, 18.0f },
        { reverb.diffusion, 0.75f },       { reverb.earlyLevel, 0.25f },      { reverb.hfRatio, 0.4f },
        { reverb.lfRatio, 1.0f },          { reverb.lowCutHz, 150.0f },       { reverb.highCutHz, 9000.0f },
        { reverb.modDepth, 0.35f },        { reverb.modRate, 0.5f },
    };

    // Bit patterns, not values: any change at all, even -0 for 0, rebuilds the room.
    for (const auto& s : roomSettings)
    {
        if (std::memcmp (&s.field, &s.value, sizeof (float)) != 0)
            reverb.needsRebuild = true;
        s.field = s.value;
    }

    reverb.width = 1.1f;
    reverb.mix = params.revMix;
}

} // namespace vl
