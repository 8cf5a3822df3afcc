/*
 * Builds the editor's fonts from the default typeface, plain or bold.
 */
#include "ui/Palette.h"

namespace vlui
{

juce::Font font (float height, bool bold)
{
    return juce::Font (juce::FontOptions ({}, height, bold ? juce::Font::bold : juce::Font::plain));
}

} // namespace vlui
