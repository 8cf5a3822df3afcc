#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <utility>
#include <vector>

namespace vl
{

// The player's own presets: one readable document per preset, the same PARAMS document a saved
// state holds, in $XDG_DATA_HOME/Vorl/Presets, named by the file.

inline constexpr const char* userPresetExtension = ".vorlpreset";

// Plain values by parameter ID.
using PresetValues = std::vector<std::pair<juce::String, float>>;

struct UserPreset
{
    juce::String name;
    juce::File file;
};

juce::File userPresetFolder();

// The presets in a folder, in name order (letters before case, digits by value).
std::vector<UserPreset> listUserPresets (const juce::File& folder);

// Why a name cannot be a preset's file name (empty, too long, a path separator, a leading dot,
// control characters), or nothing when it can. Names are never turned into paths otherwise.
std::optional<juce::String> presetNameProblem (const juce::String& name);
juce::File presetFile (const juce::File& folder, const juce::String& name);

// The document for these values, and the file written from it (through a temporary file, so a
// failed write leaves an earlier preset whole). False with a one-line message on failure.
juce::String presetDocument (const PresetValues& values);
bool writeUserPreset (const juce::File& file, const PresetValues& values, juce::String& message);

// The values a preset file sets, or nothing with a one-line message when the file cannot be read,
// is damaged, or is not a preset: a PARAMS document naming at least one parameter, each value a
// finite number. Unknown IDs are skipped; values out of range are for the parameter to clamp.
std::optional<PresetValues> readUserPreset (const juce::File& file, juce::String& message);

} // namespace vl
