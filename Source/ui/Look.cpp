/*
 * Draws the editor's knob and button faces on top of JUCE's V4 look and sets the stock control
 * colours. The free function knobGeometry turns the slider's rectangle, normalised position and
 * angle range into radii, line width, pointer angle and arc ends. drawRotarySlider uses that
 * geometry to draw a dim track, then a value arc in the slider's fill colour, then a shaded body,
 * then a pointer, in that order so each layer covers the one before.
 */
#include "ui/Look.h"

#include "ui/Palette.h"

namespace vlui
{

// Example: a 60 by 60 face shrinks to 54, giving radius 27, line width max(2.7, 2) = 2.7, arc
// radius 24.3 and body radius 20.25; with angles -2.5 to 2.5 and position 0.25, the pointer sits
// at -1.25.
KnobGeometry knobGeometry (juce::Rectangle<int> face, float position, float startAngle, float endAngle, bool bipolar)
{
    const auto b = face.toFloat().reduced (3.0f);
    KnobGeometry k;
    k.radius = juce::jmax (0.0f, juce::jmin (b.getWidth(), b.getHeight())) / 2.0f;
    k.centre = b.getCentre();
    k.lineWidth = juce::jmax (k.radius * 0.1f, 2.0f);
    k.arcRadius = k.radius - k.lineWidth;
    // On small faces this goes negative: a 10 by 10 face gives radius 2, line width 2 and body
    // radius -3, and drawRotarySlider checks for that before filling the body.
    k.bodyRadius = k.radius - 2.5f * k.lineWidth;
    k.angle = startAngle + position * (endAngle - startAngle);

    // A bipolar arc runs between the pointer and the middle of the range, so the example above
    // spans -1.25 to 0; min and max keep arcFrom below arcTo on either side.
    const float origin = bipolar ? (startAngle + endAngle) / 2.0f : startAngle;
    k.arcFrom = juce::jmin (k.angle, origin);
    k.arcTo = juce::jmax (k.angle, origin);
    return k;
}

Look::Look()
{
    setColour (juce::ComboBox::backgroundColourId, kPanel2);
    setColour (juce::ComboBox::outlineColourId, kDim);
    setColour (juce::ComboBox::textColourId, kCream);
    setColour (juce::ComboBox::arrowColourId, kAmber);
    setColour (juce::PopupMenu::backgroundColourId, kPanel);
    setColour (juce::PopupMenu::textColourId, kCream);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, kAmber.withAlpha ((juce::uint8) 0x4c));
    setColour (juce::TextButton::textColourOffId, kCream);
    setColour (juce::Label::textColourId, kText);
}

Look::~Look() = default;

void Look::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour, bool highlighted,
                                 bool down)
{
    // Every button looks the same, whatever colour it asks for; a switch that is on is lit in its
    // own colour for "on".
    const auto r = button.getLocalBounds().toFloat().reduced (1.0f);
    const bool lit = button.getToggleState();
    // The toggle state is tested before the mouse-down state, so a lit button keeps its colour
    // while it is pressed.
    const auto face = lit    ? backgroundColour.brighter (highlighted ? 0.12f : 0.0f)
                      : down ? kAmber.withAlpha ((juce::uint8) 0x59)
                      : highlighted ? kPanel2.brighter (0.12f)
                                    : kPanel2;
    g.setColour (face);
    g.fillRoundedRectangle (r, 6.0f);
    g.setColour (lit ? backgroundColour : highlighted ? kAmber : kDim);
    g.drawRoundedRectangle (r, 6.0f, 1.0f);
}

void Look::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float position, float startAngle,
                             float endAngle, juce::Slider& slider)
{
    // A knob is drawn bipolar only when its range spans zero, for example -12 to 12.
    const bool bipolar = slider.getMinimum() < 0.0 && slider.getMaximum() > 0.0;
    const auto k = knobGeometry ({ x, y, width, height }, position, startAngle, endAngle, bipolar);
    const juce::PathStrokeType stroke (k.lineWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path track;
    track.addCentredArc (k.centre.x, k.centre.y, k.arcRadius, k.arcRadius, 0.0f, startAngle, endAngle, true);
    g.setColour (kDim);
    g.strokePath (track, stroke);

    juce::Path value;
    value.addCentredArc (k.centre.x, k.centre.y, k.arcRadius, k.arcRadius, 0.0f, k.arcFrom, k.arcTo, true);
    g.setColour (slider.findColour (juce::Slider::rotarySliderFillColourId));
    g.strokePath (value, stroke);

    // Light from the upper left.
    const float r = k.bodyRadius;
    if (r > 0.0f)
    {
        g.setGradientFill ({ kCream, k.centre.x - 0.4f * r, k.centre.y - 0.5f * r, kCream.darker (0.45f),
                             k.centre.x + 0.5f * r, k.centre.y + r, true });
        g.fillEllipse (k.centre.x - r, k.centre.y - r, 2.0f * r, 2.0f * r);
    }

    const float s = std::sin (k.angle), c = std::cos (k.angle);
    g.setColour (kBg.withAlpha ((juce::uint8) 0xd9));
    // At angle 0 the pointer points straight up, since x grows with sin and y shrinks with cos; it
    // runs from 15% to 90% of the body radius.
    g.drawLine (k.centre.x + 0.15f * r * s, k.centre.y - 0.15f * r * c, k.centre.x + 0.9f * r * s, k.centre.y - 0.9f * r * c, 2.2f);
}

} // namespace vlui
