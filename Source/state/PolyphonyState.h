#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <string>

namespace vl
{

// The voice counts a player may choose: few for a slow computer, many for pedalled runs.
inline constexpr std::array<int, 6> polyphonyChoices { 8, 16, 24, 32, 48, 64 };

bool isPolyphonyChoice (int voices) noexcept;

// The choices as a reader would list them: "8, 16, 24, 32, 48 or 64".
std::string polyphonyChoicesText();

// The polyphony in a saved state: a "voices" attribute on the root, written only when it is not
// the default of 16, so a state at its defaults saves exactly as it did before the choice existed.
inline constexpr const char* polyphonyAttribute = "voices";

void writePolyphony (int voices, juce::ValueTree& state);

// Takes the attribute out of a restored state: its count, or 16 when it is missing or names no
// choice (a state that says nothing about it restores the default, as a new instance has).
int readPolyphony (juce::ValueTree& state);

} // namespace vl
