#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>

namespace vl
{

// The text of a Scala scale or keyboard mapping file, or nothing with the reason ("there is no
// such file") when it cannot be one: missing, unreadable, or larger than any such file.
std::optional<std::string> readTuningFile (const juce::File& file, juce::String& reason);

} // namespace vl
