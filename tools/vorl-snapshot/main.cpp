// Writes a PNG picture of the real editor, playing a chord on a chosen program, so the README can
// show what Vorl looks like.   vorl-snapshot [--state FILE] OUTPUT.png [PROGRAM [ID=TEXT ...]]
// A saved state (with its tuning and MPE setting) is restored first; each ID=TEXT sets a parameter
// after the program, from the text its knob would take ("60%", "1/8").
#include "PluginEditor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <iostream>
#include <string>

static constexpr const char* usage = "usage: vorl-snapshot [--state FILE] OUTPUT.png [PROGRAM [ID=TEXT ...]]\n";

// Sets a parameter as typing TEXT into its knob would; false for an unknown ID or a missing '='.
static bool setFromText (VorlProcessor& processor, const juce::String& setting)
{
    auto* parameter = processor.parameters.getParameter (setting.upToFirstOccurrenceOf ("=", false, false));
    if (parameter == nullptr || ! setting.containsChar ('='))
        return false;
    parameter->setValueNotifyingHost (parameter->getValueForText (setting.fromFirstOccurrenceOf ("=", false, false)));
    return true;
}

// Restores a state block saved by the plug-in or `vorl-render --save-state`; false when unreadable.
static bool restoreState (VorlProcessor& processor, const char* path)
{
    juce::MemoryBlock block;
    if (! juce::File::getCurrentWorkingDirectory().getChildFile (path).loadFileAsData (block) || block.isEmpty())
        return false;
    processor.setStateInformation (block.getData(), (int) block.getSize());
    return true;
}

int main (int argc, char** argv)
{
    const char* stateFile = nullptr;
    if (argc > 2 && std::string (argv[1]) == "--state")
    {
        stateFile = argv[2];
        argc -= 2;
        argv += 2;
    }
    const std::string first = argc > 1 ? argv[1] : "";
    if (first == "--help" || first == "-h")
    {
        std::cout << usage;
        return 0;
    }
    // A leading dash is an option we do not have, never a file name to overwrite.
    if (argc < 2 || first.empty() || first.front() == '-')
    {
        std::cerr << usage;
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    VorlProcessor processor;
    if (stateFile != nullptr && ! restoreState (processor, stateFile))
    {
        std::cerr << "vorl-snapshot: cannot read the state '" << stateFile << "'\n";
        return 2;
    }
    if (argc >= 3)
        processor.applyProgram (juce::String (argv[2]).getIntValue());
    for (int i = 3; i < argc; ++i)
        if (! setFromText (processor, argv[i]))
        {
            std::cerr << "vorl-snapshot: no parameter setting '" << argv[i] << "'\n" << usage;
            return 2;
        }
    processor.prepareToPlay (48000.0, 512);

    // An E minor 9 chord, a moment after it was struck.
    juce::MidiBuffer midi;
    for (int key : { 40, 55, 59, 62, 66, 71 })
        midi.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 100), 0);
    juce::AudioBuffer<float> buffer (2, 512);
    for (int block = 0; block < 40; ++block)
    {
        processor.processBlock (buffer, midi);
        midi.clear();
    }

    VorlEditor editor (processor);
    editor.setZoom (100); // the designed size, whatever zoom this user chose
    editor.timerCallback();
    const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);

    const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    if (! out.openedOk() || ! png.writeImageToStream (image, out))
    {
        std::cerr << "vorl-snapshot: cannot write " << file.getFullPathName() << "\n";
        return 1;
    }
    std::cout << "vorl-snapshot: " << file.getFullPathName() << "\n";
    return 0;
}
