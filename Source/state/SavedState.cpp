#include "state/SavedState.h"

#include "params/NumberText.h"

#include <cmath>
#include <cstring>
#include <string>

namespace vl
{

bool isValidUtf8 (const std::string& text)
{
    const size_t size = text.size();
    for (size_t i = 0; i < size;)
    {
        const auto c = (unsigned char) text[i];
        const size_t length = c < 0x80 ? 1 : (c & 0xe0) == 0xc0 ? 2 : (c & 0xf0) == 0xe0 ? 3 : (c & 0xf8) == 0xf0 ? 4 : 0;
        if (length == 0 || i + length > size)
            return false;
        for (size_t k = 1; k < length; ++k)
            if (((unsigned char) text[i + k] & 0xc0) != 0x80)
                return false;
        i += length;
    }
    return true;
}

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

    // A zero-terminated copy, and only well-formed UTF-8: the framework's reader steps over as
    // many bytes as a lead byte announces, so a malformed sequence, or a block cut inside a
    // multi-byte character, would be read past its end.
    const auto available = std::min ((size_t) length, (size_t) sizeInBytes - 8);
    const std::string text (bytes + 8, ::strnlen (bytes + 8, available));
    if (text.empty() || ! isValidUtf8 (text))
        return {};

    return juce::parseXML (juce::String::fromUTF8 (text.c_str(), (int) text.size()));
}

namespace
{
// A number the framework reads safely: all of the text, and an exponent of at most three
// significant digits (longer ones overflow its reader).
bool isPlainNumber (std::string_view text, size_t used)
{
    if (used != text.size())
        return false;
    const auto e = text.find_first_of ("eE");
    if (e == std::string_view::npos)
        return true;
    auto digits = text.substr (e + 1);
    if (! digits.empty() && (digits[0] == '+' || digits[0] == '-'))
        digits.remove_prefix (1);
    while (! digits.empty() && digits[0] == '0')
        digits.remove_prefix (1);
    return digits.size() <= 3;
}
} // namespace

void sanitiseValues (juce::ValueTree& state)
{
    static const juce::Identifier value ("value");
    for (auto child : state)
    {
        if (! child.hasProperty (value))
            continue;

        const auto text = child.getProperty (value).toString().toStdString();
        size_t used = 0;
        const auto number = readLeadingNumber (text, used);
        if (number && std::isnan (*number))
            child.removeProperty (value, nullptr);
        else if (! number)
            child.setProperty (value, 0.0, nullptr);
        else if (! isPlainNumber (text, used))
            child.setProperty (value, *number, nullptr);
    }
}

int programIndexOf (const juce::ValueTree& state)
{
    return readLeadingInt (state.getProperty ("program").toString().toStdString());
}

} // namespace vl
