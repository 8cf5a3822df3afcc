#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

namespace vlui
{

// A rotary slider whose right-click opens its knob's menu instead of moving it.
class KnobSlider : public juce::Slider
{
public:
    std::function<void()> onMenu;

    void mouseDown (const juce::MouseEvent& e) override
    {
        menuClick = e.mods.isPopupMenu() && onMenu != nullptr;
        if (menuClick)
            onMenu();
        else
            Slider::mouseDown (e);
    }
    void mouseDrag (const juce::MouseEvent& e) override
    {
        if (! menuClick)
            Slider::mouseDrag (e);
    }
    void mouseUp (const juce::MouseEvent& e) override
    {
        if (! menuClick)
            Slider::mouseUp (e);
    }

private:
    bool menuClick = false;
};

// One parameter's control: a rotary slider with its value box, and a caption above it.
// The attachment is declared last so it lets go of slider and parameter first.
struct Knob
{
    int parameter = -1; // index in the parameter table
    KnobSlider slider;
    juce::Label label;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
};

class SyncSwitch;

// A titled panel of knobs, and the switch in its title strip if it has one; the editor owns the
// controls, a section only points at them.
struct Section
{
    juce::String title;
    std::vector<Knob*> knobs;
    juce::Rectangle<int> area;
    SyncSwitch* sync = nullptr;
};

} // namespace vlui
