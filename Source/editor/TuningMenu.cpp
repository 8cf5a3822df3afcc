/*
 * Builds the tuning popup menu and turns each choice into a tuning change on the processor, then
 * reports the result through the `report` callback. A file choice goes through an asynchronous
 * chooser, whose callback calls `load`. `load` reads the file, puts its text into a copy of the
 * current tuning files and hands that copy to `setTuning`. `tuningName` caches the last name it
 * worked out against the files it came from.
 */
#include "editor/TuningMenu.h"

#include "plugin/TuningFile.h"

namespace vlui
{

namespace
{
juce::String quoted (const juce::String& name) { return "\"" + name + "\""; }
} // namespace

TuningMenu::TuningMenu (VorlProcessor& p, std::function<void (const juce::String&)> reportTo)
    : processor (p), report (std::move (reportTo)), lastFolder (juce::File::getSpecialLocation (juce::File::userHomeDirectory))
{
}

juce::PopupMenu TuningMenu::menu (juce::LookAndFeel& look)
{
    const bool equal = processor.tuning().isEqualTemperament();
    juce::PopupMenu m;
    m.setLookAndFeel (&look);
    m.addSectionHeader ("Tuning");
    m.addItem ("Load scale...", [this] { chooseFile (FileKind::scale); });
    m.addItem ("Load mapping...", [this] { chooseFile (FileKind::mapping); });
    // Ticked and disabled while the tuning is already equal temperament, so choosing it again is
    // not offered.
    m.addItem ("Equal temperament", ! equal, equal, [this] { useEqualTemperament(); });
    return m;
}

void TuningMenu::chooseFile (FileKind kind)
{
    const bool scale = kind == FileKind::scale;
    // Kept in a member so the chooser stays alive until its asynchronous callback runs; a new
    // choice replaces the old chooser.
    chooser = std::make_unique<juce::FileChooser> (scale ? "Load a Scala scale" : "Load a Scala keyboard mapping", lastFolder,
                                                   scale ? "*.scl" : "*.kbm");
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [this, kind] (const juce::FileChooser& done) {
                              const auto file = done.getResult();
                              // A default File means the chooser was cancelled: nothing changes
                              // and nothing is reported.
                              if (file == juce::File())
                                  return;
                              lastFolder = file.getParentDirectory();
                              load (kind, file);
                          });
}

bool TuningMenu::load (FileKind kind, const juce::File& file)
{
    juce::String reason;
    const auto text = vl::readTuningFile (file, reason);

    // Starts from the current texts, so loading a scale keeps the mapping and loading a mapping
    // keeps the scale.
    auto files = processor.tuning();
    std::string problem;
    if (text)
    {
        (kind == FileKind::scale ? files.scaleText : files.mappingText) = *text;
        if (processor.setTuning (files, problem))
        {
            report ("Tuning: " + tuningName() + ".");
            return true;
        }
        // The engine's reason replaces the read error, which was empty because the read succeeded.
        reason = juce::String::fromUTF8 (problem.c_str());
    }
    report ("Could not use " + quoted (file.getFileName()) + ": " + reason + ". The tuning is unchanged.");
    return false;
}

void TuningMenu::useEqualTemperament()
{
    std::string problem;
    // Default files have both texts empty, which asks for the default tuning; the result is not
    // checked.
    processor.setTuning ({}, problem);
    report ("Tuning: equal temperament.");
}

juce::String TuningMenu::tuningName()
{
    // Compares the whole texts, so an unchanged tuning reuses the cached name.
    if (auto files = processor.tuning(); ! (files == namedFiles))
    {
        name = juce::String::fromUTF8 (vl::tuningName (files).c_str());
        namedFiles = std::move (files);
    }
    return name;
}

} // namespace vlui
