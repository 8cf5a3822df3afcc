// Checks a state the standalone application saved against a fresh processor's on a given program
// (every parameter at that program's values):
//   vorl-settings-check SETTINGS_FILE [PROGRAM]     the filterState kept in its settings file
//   vorl-settings-check --state-file FILE PROGRAM   a file written by "Save current state..."
//   vorl-settings-check --print SETTINGS_FILE       prints the kept state's document
#include "PluginProcessor.h"

#include <iostream>

namespace
{
// Reads the JUCE properties file and decodes its "filterState" value from base64 into `state`. It
// returns false, with a message on stderr, when the file is missing, has no such key or the value
// does not decode.
bool readSettingsState (const juce::File& file, juce::MemoryBlock& state)
{
    juce::PropertiesFile settings (file, {});
    if (! file.existsAsFile() || ! settings.containsKey ("filterState"))
    {
        std::cerr << "settings-check: no filterState in " << file.getFullPathName() << "\n";
        return false;
    }
    if (! state.fromBase64Encoding (settings.getValue ("filterState")))
    {
        std::cerr << "settings-check: filterState is not a memory block\n";
        return false;
    }
    return true;
}

bool readStateFile (const juce::File& file, juce::MemoryBlock& state)
{
    // An empty file counts as unreadable, the same as one that fails to load.
    if (! file.loadFileAsData (state) || state.isEmpty())
    {
        std::cerr << "settings-check: cannot read " << file.getFullPathName() << "\n";
        return false;
    }
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    // --state-file needs exactly four arguments and --print exactly three. Any other two or three
    // arguments take the settings-file form, where the program is optional.
    const bool stateFile = argc == 4 && juce::String (argv[1]) == "--state-file";
    const bool print = argc == 3 && juce::String (argv[1]) == "--print";
    if (! stateFile && argc != 2 && argc != 3)
    {
        std::cerr << "usage: vorl-settings-check SETTINGS_FILE [PROGRAM]\n"
                     "       vorl-settings-check --state-file FILE PROGRAM\n"
                     "       vorl-settings-check --print SETTINGS_FILE\n";
        return 2;
    }

    // Keeps JUCE initialised until main returns, around both the --print path and the processor
    // built below.
    juce::ScopedJuceInitialiser_GUI juce;
    if (print)
    {
        juce::MemoryBlock saved;
        if (! readSettingsState (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]), saved))
            return 1;
        // getXmlFromBinary gives null when the block does not hold the document in the form
        // getStateInformation writes.
        const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
        if (xml == nullptr)
        {
            std::cerr << "settings-check: the kept state holds no document\n";
            return 1;
        }
        std::cout << xml->toString() << "\n";
        return 0;
    }
    const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (argv[stateFile ? 2 : 1]));
    // std::atoi gives 0 for text that is not a number, so a missing or unreadable program falls
    // back to program 0.
    const int program = stateFile ? std::atoi (argv[3]) : argc == 3 ? std::atoi (argv[2]) : 0;

    juce::MemoryBlock saved;
    if (! (stateFile ? readStateFile (file, saved) : readSettingsState (file, saved)))
        return 1;

    VorlProcessor fresh;
    fresh.setCurrentProgram (program);
    juce::MemoryBlock expected;
    fresh.getStateInformation (expected);
    // A byte-for-byte comparison: the saved block must equal exactly what a fresh processor writes
    // on that program.
    if (saved != expected)
    {
        std::cerr << "settings-check: the saved state differs from a fresh processor's on program " << program << "\n";
        return 1;
    }

    std::cout << "settings-check: program " << program << " (\"" << fresh.getProgramName (program)
              << "\"), every parameter at its value\n";
    return 0;
}
