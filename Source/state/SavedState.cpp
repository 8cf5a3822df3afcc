#include "state/SavedState.h"

#include <cmath>
#include <cstring>
#include <string>

namespace vl
{

std::unique_ptr<juce::XmlElement> parseStateBlock (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes < 9)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != stateMagic)
        return {};

    const auto length = (juce::int32) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length < 1)
        return {};

    // A zero-terminated copy: a block cut inside a multi-byte character is never read past.
    const auto available = std::min ((size_t) length, (size_t) sizeInBytes - 8);
    const std::string text (bytes + 8, ::strnlen (bytes + 8, available));
    if (text.empty())
        return {};

    return juce::parseXML (juce::String::fromUTF8 (text.c_str(), (int) text.size()));
}

void dropNaNValues (juce::ValueTree& state)
{
    static const juce::Identifier value ("value");
    for (auto child : state)
        if (child.hasProperty (value) && std::isnan ((double) child.getProperty (value)))
            child.removeProperty (value, nullptr);
}

} // namespace vl
