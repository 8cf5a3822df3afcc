#pragma once

#include "PluginProcessor.h"
#include "ui/Knob.h"
#include "ui/Look.h"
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

// The plug-in's window: header with programs, CPU and meter, the ringing vorls, eight sections of
// knobs and a playable keyboard, refreshed from what the audio thread publishes every 33 ms.
class VorlEditor final : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    static constexpr int editorWidth = 1180, editorHeight = 780;
    static constexpr int tickMilliseconds = 33;

    explicit VorlEditor (VorlProcessor&);
    ~VorlEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    // The CPU readout and the meter: the only part of the window the tick repaints.
    juce::Rectangle<int> meterStrip() const;

    VorlProcessor& processor;
    vlui::Look look;
    vlui::VorlView view;
    juce::ComboBox presetBox;
    juce::TextButton prevButton { "<" };
    juce::TextButton nextButton { ">" };
    juce::Label descLabel;
    juce::MidiKeyboardComponent keyboard;
    std::vector<std::unique_ptr<vlui::Knob>> knobs;
    std::vector<vlui::Section> sections;

private:
    vlui::Knob* knob (const char* parameterId, const char* caption);
    void addSection (const char* title, std::initializer_list<std::pair<const char*, const char*>> knobsInOrder);
    void layoutRow (juce::Rectangle<int>& area, std::initializer_list<int> sectionIndices, int rowHeight);
    static void layoutSection (vlui::Section& section);

    void onPresetChosen();
    void stepProgram (int direction);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VorlEditor)
};
