#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vr
{

// One MIDI message at an absolute sample position from the start of the render.
struct TimedEvent
{
    int64_t sample = 0;
    std::array<uint8_t, 3> bytes {};
    int size = 0;
};

// Reads the plain event list: one `<sample> <b0> <b1> <b2>` a line, bytes decimal or 0x-hex,
// blank lines and lines starting with '#' ignored. Equal positions keep file order.
// On failure returns false with a message naming the line.
bool parseEventList (const std::string& text, std::vector<TimedEvent>& events, std::string& error);

// A number with an optional unit, as --set and automation files take it: 300ms, 0.3s, 45%, +2dB,
// 4.5Hz, 2st. Milliseconds and percent become seconds and fractions; the other units are the
// parameters' own.
bool parseValueWithUnit (const std::string& text, double& value);

// One point of a parameter's automation: from the block that holds `sample` on, `value` in the
// parameter's own units. `line` is where it stood in its file, for messages.
struct AutomationPoint
{
    int64_t sample = 0;
    double value = 0.0;
    int line = 0;
};

// Reads an automation list: one `<sample> <value>` a line, the sample a decimal position from 0,
// the value with an optional unit; blank lines and lines starting with '#' ignored. Samples must
// not go backwards. On failure returns false with a message naming the line.
bool parseAutomationList (const std::string& text, std::vector<AutomationPoint>& points, std::string& error);

// Reads a Standard MIDI File, honouring its tempo map; every channel message of every track.
bool readMidiFile (const std::string& path, double sampleRate, std::vector<TimedEvent>& events, std::string& error);

// A short phrase that shows the instrument off: voiced chords on the pedal, a melody, a bend.
std::vector<TimedEvent> demoPhrase (double sampleRate);

} // namespace vr
