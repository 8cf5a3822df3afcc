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
// another magic, a length below 1, empty text or text that does not parse. A length beyond the
// block is cut to the bytes present, and the text ends early at a zero byte.
std::unique_ptr<juce::XmlElement> parseStateBlock (const void* data, int sizeInBytes);

// Removes every "value" that reads as NaN, so its parameter takes its default instead.
void dropNaNValues (juce::ValueTree& state);

} // namespace vl
