#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace vl
{

enum class TextFormat
{
    percent,
    decibels,
    hertz,
    time,
    multiplier,
    semitones,
    onOff
};

struct ParameterSpec
{
    const char* id;
    const char* name;
    float min;
    float max;
    float step;   // 0 = continuous
    float centre; // value at mid-travel of a skewed control; 0 = linear
    float defaultValue;
    TextFormat text;
};

inline constexpr int numParameters = 34;

// The parameters of the first release. Those after them came later: a song or preset saved
// before them does not name them, and they take their defaults there.
inline constexpr int numFirstReleaseParameters = 32;

// The parameters in host order.
// WARNING: the IDs are streaming names. Hosts store automation and saved songs by ID and by
// index, so never rename, remove or reorder an entry; new parameters go at the end.
// The field order of EngineParams follows this table.
inline constexpr std::array<ParameterSpec, numParameters> parameterSpecs {{
    { "bell",       "Bell",         0.0f,   1.0f,  0.0f, 0.0f, 0.45f, TextFormat::percent },
    { "bark",       "Bark",         0.0f,   1.0f,  0.0f, 0.0f, 0.45f, TextFormat::percent },
    { "tone",       "Pickup",       0.0f,   1.0f,  0.0f, 0.0f, 0.35f, TextFormat::percent },
    { "hammer",     "Hammer",       0.0f,   1.0f,  0.0f, 0.0f, 0.4f,  TextFormat::percent },
    { "tonebar",    "Tonebar",      0.0f,   1.0f,  0.0f, 0.0f, 0.35f, TextFormat::percent },
    { "decay",      "Decay",        0.3f,   2.0f,  0.0f, 0.0f, 1.0f,  TextFormat::multiplier },
    { "release",    "Release",      0.02f,  3.0f,  0.0f, 0.3f, 0.25f, TextFormat::time },
    { "velCurve",   "Velocity",     0.0f,   1.0f,  0.0f, 0.0f, 0.5f,  TextFormat::percent },
    { "drift",      "Drift",        0.0f,   1.0f,  0.0f, 0.0f, 0.25f, TextFormat::percent },
    { "spread",     "Spread",       0.0f,   1.0f,  0.0f, 0.0f, 0.3f,  TextFormat::percent },
    { "bendRange",  "Bend",         0.0f,  12.0f,  1.0f, 0.0f, 2.0f,  TextFormat::semitones },
    { "drive",      "Drive",        0.0f,   1.0f,  0.0f, 0.0f, 0.2f,  TextFormat::percent },
    { "bass",       "Bass",       -12.0f,  12.0f,  0.0f, 0.0f, 2.0f,  TextFormat::decibels },
    { "treble",     "Treble",     -12.0f,  12.0f,  0.0f, 0.0f, -1.0f, TextFormat::decibels },
    { "warmth",     "Warmth",       0.0f,   1.0f,  0.0f, 0.0f, 0.35f, TextFormat::percent },
    { "tremRate",   "Trem Rate",    0.2f,  10.0f,  0.0f, 3.0f, 4.5f,  TextFormat::hertz },
    { "tremDepth",  "Trem Depth",   0.0f,   1.0f,  0.0f, 0.0f, 0.0f,  TextFormat::percent },
    { "tremStereo", "Autopan",      0.0f,   1.0f,  0.0f, 0.0f, 1.0f,  TextFormat::percent },
    { "phMix",      "Phaser",       0.0f,   1.0f,  0.0f, 0.0f, 0.0f,  TextFormat::percent },
    { "phRate",     "Phase Rate",   0.05f,  4.0f,  0.0f, 0.5f, 0.35f, TextFormat::hertz },
    { "phFb",       "Phase Fdbk",   0.0f,   1.0f,  0.0f, 0.0f, 0.4f,  TextFormat::percent },
    { "chMix",      "Chorus",       0.0f,   1.0f,  0.0f, 0.0f, 0.0f,  TextFormat::percent },
    { "chRate",     "Chorus Rate",  0.1f,   3.0f,  0.0f, 0.7f, 0.6f,  TextFormat::hertz },
    { "chDepth",    "Chorus Depth", 0.0f,   1.0f,  0.0f, 0.0f, 0.5f,  TextFormat::percent },
    { "wow",        "Wow",          0.0f,   1.0f,  0.0f, 0.0f, 0.0f,  TextFormat::percent },
    { "age",        "Age",          0.0f,   1.0f,  0.0f, 0.0f, 0.0f,  TextFormat::percent },
    { "hiss",       "Hiss",         0.0f,   1.0f,  0.0f, 0.0f, 0.0f,  TextFormat::percent },
    { "tapeSat",    "Tape Sat",     0.0f,   1.0f,  0.0f, 0.0f, 0.0f,  TextFormat::percent },
    { "revMix",     "Reverb",       0.0f,   1.0f,  0.0f, 0.0f, 0.2f,  TextFormat::percent },
    { "revSize",    "Room Size",    0.0f,   1.0f,  0.0f, 0.0f, 0.55f, TextFormat::percent },
    { "revDecay",   "Room Decay",   0.3f,  12.0f,  0.0f, 2.5f, 2.4f,  TextFormat::time },
    { "output",     "Output",     -24.0f,  12.0f,  0.0f, 0.0f, 0.0f,  TextFormat::decibels },
    { "tremSync",   "Trem Sync",    0.0f,   1.0f,  1.0f, 0.0f, 0.0f,  TextFormat::onOff },
    { "phSync",     "Phase Sync",   0.0f,   1.0f,  1.0f, 0.0f, 0.0f,  TextFormat::onOff },
}};

// Index of the parameter with this ID, or -1; at compile time too, for tables of parameters.
constexpr int parameterIndex (std::string_view id) noexcept
{
    for (int i = 0; i < numParameters; ++i)
        if (id == parameterSpecs[(size_t) i].id)
            return i;
    return -1;
}

// Skew exponent that puts the centre value at mid-travel, worked in single precision
// (1 for a linear control).
float skewOf (const ParameterSpec& spec) noexcept;

// A switch's plain value reads as on from halfway up, so a host that sends values between its two
// steps gets the nearer one.
constexpr bool isSwitchOn (float value) noexcept { return value >= 0.5f; }

// A rate whose section has a switch that makes it a note value of the song's tempo instead.
struct SyncedRate
{
    int rate, sync; // parameter indices
};
inline constexpr std::array<SyncedRate, 2> syncedRates {{
    { parameterIndex ("tremRate"), parameterIndex ("tremSync") },
    { parameterIndex ("phRate"), parameterIndex ("phSync") },
}};

// The unit a parameter's plain value is in: "amount", "factor", "seconds", "semitones", "dB", "Hz",
// "switch".
const char* unitOf (TextFormat format) noexcept;

// Decibels to a linear gain; -100 dB and below is silence.
float decibelsToGain (float decibels) noexcept;

} // namespace vl
