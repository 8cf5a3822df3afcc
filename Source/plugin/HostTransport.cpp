#include "plugin/HostTransport.h"

namespace vl
{

Transport readHostTransport (juce::AudioPlayHead* playHead)
{
    if (playHead == nullptr)
        return {};

    const auto position = playHead->getPosition();
    if (! position.hasValue())
        return {};

    // Playing without a position is as good as stopped: there is nothing to follow.
    const auto ppq = position->getPpqPosition();
    Transport transport;
    transport.bpm = position->getBpm().orFallback (0.0);
    transport.playing = position->getIsPlaying() && ppq.hasValue();
    transport.ppq = ppq.orFallback (0.0);
    return transport;
}

} // namespace vl
