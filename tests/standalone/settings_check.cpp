// Checks the standalone application's settings file: it must hold a filter state identical to a
// fresh processor's, that is program 0 with every parameter at its default.
#include "PluginProcessor.h"

#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: vorl-settings-check SETTINGS_FILE\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    juce::PropertiesFile settings (file, {});
    if (! file.existsAsFile() || ! settings.containsKey ("filterState"))
    {
        std::cerr << "settings-check: no filterState in " << file.getFullPathName() << "\n";
        return 1;
    }

    juce::MemoryBlock saved;
    if (! saved.fromBase64Encoding (settings.getValue ("filterState")))
    {
        std::cerr << "settings-check: filterState is not a memory block\n";
        return 1;
    }

    VorlProcessor fresh;
    juce::MemoryBlock expected;
    fresh.getStateInformation (expected);
    if (saved != expected)
    {
        std::cerr << "settings-check: the saved state differs from a fresh processor's\n";
        return 1;
    }

    std::cout << "settings-check: program 0, all parameters at their defaults\n";
    return 0;
}
