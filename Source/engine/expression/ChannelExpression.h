#pragma once

#include "engine/expression/NoteExpression.h"
#include "engine/expression/RpnParser.h"

namespace vl
{

// Where one MIDI channel's per-note controllers stand. On an MPE member channel they belong to
// the notes that channel plays, and a note struck there starts from them.
struct ChannelExpression
{
    float bend = 0.0f;     // -1..1 of the member bend range
    float pressure = 0.0f; // 0..1
    float timbre = NoteExpression::centreTimbre; // CC 74, 0..1
    RpnParser rpn;

    // Back to the rest position, as a controller starts; the parameter being entered is kept.
    void centre() noexcept
    {
        bend = 0.0f;
        pressure = 0.0f;
        timbre = NoteExpression::centreTimbre;
    }
};

} // namespace vl
