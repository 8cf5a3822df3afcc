#pragma once

#include "PluginProcessor.h"
#include "editor/TuningMenu.h"
#include "presets/UserPresets.h"
#include "ui/Knob.h"
#include "ui/Look.h"
#include "ui/ProgramBox.h"
#include "ui/SyncSwitch.h"
#include "ui/VorlView.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <memory>
#include <vector>

namespace vlui
{
// Length and colour of the output meter's bar for a linear peak.
struct MeterFill
{
    float width;
    juce::Colour colour;
};
MeterFill meterFill (float peak);

// "CPU 3.25%" for a load of 0.0325.
juce::String cpuText (float load);
} // namespace vlui

// The plug-in's window: header with programs, voices, zoom, CPU and meter, the ringing vorls, eight
// sections of knobs and a playable keyboard, refreshed from what the audio thread publishes every
// 33 ms. Everything is laid out at the designed size in `content`, which the zoom scales; a host's
// or the desktop's own scale applies on top of that.
class VorlEditor final : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    static constexpr int editorWidth = 1180, editorHeight = 780;
    static constexpr int tickMilliseconds = 33;
    static constexpr int saveItemId = 10000, firstUserPresetId = 1001;

    explicit VorlEditor (VorlProcessor&);
    ~VorlEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;
    void mouseDown (const juce::MouseEvent&) override;

    // The CPU readout and the meter: the only part of the window the tick repaints.
    juce::Rectangle<int> meterStrip() const;

    // Zoom in percent (one of the choices); remembered for the user and used by the next editor.
    int zoomPercent() const { return zoom; }
    void setZoom (int percent);
    juce::PopupMenu zoomMenu();

    // How many voices the instrument plays: the processor's setting, chosen from a menu.
    juce::PopupMenu voicesMenu();

    // The knob's right-click menu: learn a MIDI controller, or forget the one it has.
    juce::PopupMenu knobMenu (const vlui::Knob&);

    // The program menu's entries after the factory programs: the user's presets, then saving.
    void refreshUserPresets();
    void loadUserPreset (const juce::File&);
    // Writes the current values as the named preset; a name that exists is only replaced when
    // `replace` says so. False, with the reason in the status line, when nothing was written.
    bool savePreset (const juce::String& name, bool replace);

    VorlProcessor& processor;
    vlui::Look look;
    juce::Component content;
    vlui::VorlView view;
    vlui::ProgramBox presetBox;
    juce::TextButton zoomButton;
    juce::TextButton voicesButton;
    juce::TextButton tuningButton { "Tuning..." };
    juce::TextButton prevButton { "<" };
    juce::TextButton nextButton { ">" };
    juce::Label descLabel;
    juce::MidiKeyboardComponent keyboard;
    std::vector<std::unique_ptr<vlui::Knob>> knobs;
    std::vector<std::unique_ptr<vlui::SyncSwitch>> syncSwitches; // after the knobs: they redraw the rate knobs
    std::vector<vlui::Section> sections;
    juce::TooltipWindow tooltips { &content, 600 };
    vlui::TuningMenu tuningMenu;

private:
    vlui::Knob* knob (const char* parameterId, const char* caption);
    void addSection (const char* title, std::initializer_list<std::pair<const char*, const char*>> knobsInOrder);
    void addSyncSwitch (vlui::Section& section, const char* switchId, const char* rateId, juce::Colour accent);
    void layoutRow (juce::Rectangle<int>& area, std::initializer_list<int> sectionIndices, int rowHeight);
    static void layoutSection (vlui::Section& section);

    void chooseItem (int itemId, bool fromMenu); // from the program menu, or the box's change message
    void stepProgram (int direction);
    void showProgramInBox();
    void askForPresetName();
    void confirmReplacing (const juce::String& name);
    void showKnobMenu (vlui::Knob&);
    void showLearningState();
    void showPolyphony();
    void showDescription();

    // A menu under `header` with one item per choice, the current one ticked; choosing calls
    // `choose` on this editor if it is still open.
    template <typename Choices>
    juce::PopupMenu choiceMenu (const char* header, const Choices& choices, int current, const char* unit,
                                void (*choose) (VorlEditor&, int));

    int zoom = 100;
    std::vector<vl::UserPreset> userPresets;
    int lastLearning = vl::ControllerMap::none;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VorlEditor)
};
