// What acts on single notes: polyphonic key pressure, the per-note controllers of MPE member
// channels, and the registered parameters that set the MPE zones and the member bend range. Also
// the controllers every channel shares, since registered parameters arrive among them.
#include "engine/VorlEngine.h"

#include <algorithm>

namespace vl
{

namespace
{
constexpr int controllerSustain = 64;
constexpr int controllerTimbre = 74;
constexpr int controllerAllSoundOff = 120;
constexpr int controllerAllNotesOff = 123;
constexpr int parameterBendRange = 0;
constexpr int parameterMpeConfiguration = 6;
constexpr int lowerMaster = 0;
constexpr int upperMaster = MpeZones::numChannels - 1;
} // namespace

void VorlEngine::takeController (int channel, int controller, int value) noexcept
{
    RpnParser::Value entered;
    if (channels[(size_t) channel].rpn.take (controller, value, entered))
    {
        takeRegisteredParameter (channel, entered);
        return;
    }

    // The pedal and all notes off keep acting on every note whichever channel sends them: a
    // controller that sends its pedal on a member channel still means the whole instrument.
    if (controller == controllerSustain)
        setSustain (value >= 64);
    else if (controller == controllerAllNotesOff || controller == controllerAllSoundOff)
        releaseAll();
    else if (controller == controllerTimbre && mpeZones.isMember (channel))
        setMemberTimbre (channel, (float) value / 127.0f);
}

void VorlEngine::takeRegisteredParameter (int channel, const RpnParser::Value& value) noexcept
{
    // The configuration is honoured with MPE off too: it is how a controller switches MPE on.
    if (value.parameter == parameterMpeConfiguration && ! value.fine
        && (channel == lowerMaster || channel == upperMaster))
    {
        auto zones = mpeZones;
        zones.configure (channel, value.msb);
        changeZones (zones);
        return;
    }

    // A master's bend range stays the bendRange control's.
    if (value.parameter == parameterBendRange && mpeZones.isMember (channel))
    {
        mpeZones.memberBendRange = std::clamp (value.msb, 0, MpeZones::maxBendRange);
        memberBendCents = (float) std::clamp (value.lsb, 0, 99) / 100.0f;
        for (int c = 0; c < MpeZones::numChannels; ++c)
            if (mpeZones.isMember (c))
                setMemberBend (c, channels[(size_t) c].bend);
    }
}

void VorlEngine::setMpe (const MpeZones& zones) noexcept
{
    const auto wanted = zones.sanitised();
    if (! (wanted == mpeZones))
        changeZones (wanted);
}

void VorlEngine::changeZones (const MpeZones& zones) noexcept
{
    mpeZones = zones;
    memberBendCents = 0.0f;
    pitchBend = 0.0f;
    for (auto& controls : channels)
        controls.centre();
    for (size_t k = 0; k < (size_t) voicesToScan(); ++k)
        voices[k].expression.glideToNeutral();
}

// The notes `channel` holds: a key let go keeps the expression it had, so a channel that a
// controller gives to a new note no longer moves the old one's release.
template <typename Change>
void VorlEngine::changeHeldNotes (int channel, Change&& change) noexcept
{
    for (size_t k = 0; k < (size_t) voicesToScan(); ++k)
        if (voices[k].active && voices[k].held && voices[k].channel == channel)
            change (voices[k].expression);
}

void VorlEngine::setMemberBend (int channel, float bend) noexcept
{
    channels[(size_t) channel].bend = bend;
    const float semitones = bend * memberBendRange();
    changeHeldNotes (channel, [semitones] (NoteExpression& note) { note.bendTo (semitones); });
}

void VorlEngine::setMemberPressure (int channel, float pressure) noexcept
{
    channels[(size_t) channel].pressure = pressure;
    changeHeldNotes (channel, [pressure] (NoteExpression& note) { note.pressTo (pressure); });
}

void VorlEngine::setMemberTimbre (int channel, float timbre) noexcept
{
    channels[(size_t) channel].timbre = timbre;
    changeHeldNotes (channel, [timbre] (NoteExpression& note) { note.timbreTo (timbre); });
}

void VorlEngine::setKeyPressure (int key, int channel, float pressure) noexcept
{
    const float amount = std::clamp (pressure, 0.0f, 1.0f);
    for (size_t k = 0; k < (size_t) voicesToScan(); ++k)
        if (voices[k].active && voices[k].held && isNote (voices[k], key, channel))
            voices[k].expression.pressTo (amount);
}

} // namespace vl
