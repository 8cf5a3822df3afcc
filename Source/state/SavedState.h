#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace vl
{

// The saved state is the framework's XML-in-binary block: the bytes "VC2!", a little-endian
// length, the one-line XML text and a zero byte.
inline constexpr juce::uint32 stateMagic = 0x21324356;

// Reads the XML document out of a state block, or nothing when the block is unusable: too short,
// another magic, a length below 1, empty or malformed UTF-8 text, or text that is not a simple
// well-formed document. A length beyond the
// block is cut to the bytes present, and the text ends early at a zero byte.
std::unique_ptr<juce::XmlElement> parseStateBlock (const void* data, int sizeInBytes);

// Whether `text` is well-formed UTF-8: every sequence complete, nothing but continuation bytes
// inside one. Text that is not is unusable.
bool isValidUtf8 (const std::string& text);

// Whether `text` is an XML document of the simple shape saved state has: an optional declaration,
// then nested elements with quoted attributes, white space and comments between them. The
// framework's parser can loop forever on some malformed text, so nothing else is handed to it.
bool isSimpleXmlDocument (const std::string& text);

// Makes every "value" safe for the framework to read: one that reads as NaN is removed (its
// parameter then takes its default), and one that is not a plain number of ordinary size is
// replaced by the number it reads as (0 when none), so no text ever reaches the framework's
// number reader in a form it mishandles. Plain numbers keep their text.
void sanitiseValues (juce::ValueTree& state);

// The "program" attribute's leading integer, read without overflow; 0 when missing.
int programIndexOf (const juce::ValueTree& state);

} // namespace vl
