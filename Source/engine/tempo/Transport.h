#pragma once

namespace vl
{

// Where the song stands at the start of a host block, as the host's play head tells it.
struct Transport
{
    bool playing = false;
    double bpm = 0.0; // 0 (or anything not a usable tempo) when the host does not say
    double ppq = 0.0; // position in quarter notes from the song's start
};

} // namespace vl
