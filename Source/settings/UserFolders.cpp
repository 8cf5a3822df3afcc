#include "settings/UserFolders.h"

#include <cstdlib>

namespace vl
{

namespace
{
// A relative path in the variable is invalid by the XDG rules and is ignored.
juce::File baseFolder (const char* variable, const char* fallbackUnderHome)
{
    const char* value = std::getenv (variable);
    if (value != nullptr && juce::File::isAbsolutePath (value))
        return juce::File (value);
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (fallbackUnderHome);
}
} // namespace

juce::File configFolder() { return baseFolder ("XDG_CONFIG_HOME", ".config").getChildFile ("Vorl"); }
juce::File dataFolder() { return baseFolder ("XDG_DATA_HOME", ".local/share").getChildFile ("Vorl"); }

} // namespace vl
