#pragma once

#include <juce_core/juce_core.h>

namespace vl
{

// Where Vorl keeps what belongs to the user rather than to a song, shared by the plug-in and the
// application: the XDG base directories, each with a "Vorl" folder of its own.

// $XDG_CONFIG_HOME/Vorl, or ~/.config/Vorl when the variable is unset, empty or not absolute.
juce::File configFolder();

// $XDG_DATA_HOME/Vorl, or ~/.local/share/Vorl likewise.
juce::File dataFolder();

} // namespace vl
