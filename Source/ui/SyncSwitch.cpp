/*
 * Styles the tempo-sync button and ties it to its switch parameter. The editor's tick calls
 * followSwitch, which compares the raw parameter value with the state last shown and redraws the
 * rate slider's text only when the two differ.
 */
#include "ui/SyncSwitch.h"

#include "ui/Palette.h"

namespace vlui
{

namespace
{
juce::TextButton& styled (juce::TextButton& button, juce::Colour accent)
{
    button.setClickingTogglesState (true);
    button.setTooltip ("Rate in note values of the song's tempo");
    button.setColour (juce::TextButton::buttonOnColourId, accent);
    button.setColour (juce::TextButton::textColourOnId, kBg);
    button.setColour (juce::TextButton::textColourOffId, kText);
    return button;
}
} // namespace

// styled runs inside the attachment's initialiser, so the button already toggles on click when the
// attachment takes it over.
SyncSwitch::SyncSwitch (juce::AudioProcessorValueTreeState& parameters, const char* switchId, juce::Slider& rateSlider,
                        juce::Colour accent)
    : value (*parameters.getRawParameterValue (switchId)),
      rate (rateSlider),
      shownOn (value.load() >= 0.5f),
      attachment (parameters, switchId, styled (button, accent))
{
}

void SyncSwitch::followSwitch()
{
    const bool on = value.load() >= 0.5f;
    if (on == shownOn)
        return;
    shownOn = on;
    rate.updateText();
}

} // namespace vlui
