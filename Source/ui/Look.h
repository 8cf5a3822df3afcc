#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vlui
{

// Where the parts of a knob face go inside the rectangle the slider gives for it.
struct KnobGeometry
{
    juce::Point<float> centre;
    float radius = 0.0f;     // of the face
    float lineWidth = 0.0f;  // of track and value arc, never under 2
    float arcRadius = 0.0f;
    float bodyRadius = 0.0f;
    float angle = 0.0f;      // of the pointer, clockwise from 12 o'clock
    float arcFrom = 0.0f, arcTo = 0.0f; // the value arc; bipolar knobs grow from 12 o'clock
};

KnobGeometry knobGeometry (juce::Rectangle<int> face, float position, float startAngle, float endAngle, bool bipolar);

// The editor's warm dark style: stock control colours, button faces and knob faces.
class Look : public juce::LookAndFeel_V4
{
public:
    Look();
    ~Look() override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool highlighted, bool down) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float position,
                           float startAngle, float endAngle, juce::Slider&) override;
};

} // namespace vlui
