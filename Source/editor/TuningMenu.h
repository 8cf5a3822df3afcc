#pragma once

#include "PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace vlui
{

// The "Tuning..." menu: load a Scala scale (.scl) or keyboard mapping (.kbm) from a file, or go
// back to equal temperament. A scale keeps the mapping loaded before it and a mapping the scale.
// Every choice ends with a message for the status line: the new tuning, or why a file was refused
// (the tuning then stays as it was).
class TuningMenu
{
public:
    enum class FileKind
    {
        scale,
        mapping
    };

    TuningMenu (VorlProcessor&, std::function<void (const juce::String&)> report);

    juce::PopupMenu menu (juce::LookAndFeel& look);

    // Reads `file` as a scale or a mapping and plays in the tuning it makes. False when it did not.
    bool load (FileKind kind, const juce::File& file);
    void useEqualTemperament();

    // "19 equal steps" or the like; empty for equal temperament. Worked out again only when the
    // tuning changed, so the editor's tick may ask for it.
    juce::String tuningName();

private:
    void chooseFile (FileKind kind);

    VorlProcessor& processor;
    std::function<void (const juce::String&)> report;
    std::unique_ptr<juce::FileChooser> chooser;
    juce::File lastFolder;
    vl::TuningFiles namedFiles;
    juce::String name;
};

} // namespace vlui
