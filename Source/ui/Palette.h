#pragma once

#include <juce_graphics/juce_graphics.h>

// The editor's eight colours and its one font rule, shared by every editor component.
namespace vlui
{

inline const juce::Colour kBg { 0xff17110e };     // window background, black keys, knob pointer
inline const juce::Colour kPanel { 0xff221914 };  // section panels, popup menus
inline const juce::Colour kPanel2 { 0xff2f241d }; // combo box, button faces
inline const juce::Colour kCream { 0xfff3e3c8 };  // title, text on controls, white keys, knob body
inline const juce::Colour kAmber { 0xffffa94d };  // accent: titles, value arcs, meter, ringing vorls
inline const juce::Colour kRust { 0xffd9674a };   // second accent: TREMOLO, a hot meter
inline const juce::Colour kText { 0xffa89583 };   // secondary text
inline const juce::Colour kDim { 0xff3f322a };    // outlines, knob track, meter track

// Every text in the editor uses the framework's default typeface at one of a few sizes.
juce::Font font (float height, bool bold);

} // namespace vlui
