/*
 * Guards the framework's XML reader against text it cannot handle. isValidUtf8 and
 * isSimpleXmlDocument are the gates that presets, settings and state blocks pass before parseXML.
 * parseStateBlock unwraps a state block made of a magic number, a length and the text.
 * sanitiseValues rewrites each child's value attribute into a form the framework reads safely, and
 * programIndexOf reads the stored program number.
 */
#include "state/SavedState.h"

#include "params/NumberText.h"

#include <cctype>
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
        // The lead byte gives the sequence length: 0xE2 matches 1110xxxx, so its length is 3. A
        // stray continuation byte (10xxxxxx), or 0xF8 and above, gives 0.
        const size_t length = c < 0x80 ? 1 : (c & 0xe0) == 0xc0 ? 2 : (c & 0xf0) == 0xe0 ? 3 : (c & 0xf8) == 0xf0 ? 4 : 0;
        // A sequence cut off by the end of the text fails here instead of being read past.
        if (length == 0 || i + length > size)
            return false;
        // Every byte after the lead must have the form 10xxxxxx.
        for (size_t k = 1; k < length; ++k)
            if (((unsigned char) text[i + k] & 0xc0) != 0x80)
                return false;
        i += length;
    }
    return true;
}

namespace
{
// A strict, linear-time check of the XML a state block may hold: an optional declaration, then
// elements with quoted attributes and child elements, with white space and comments between.
// The framework's parser can loop forever on some malformed text, so nothing else reaches it.
class SimpleXmlCheck
{
public:
    explicit SimpleXmlCheck (const std::string& t) : text (t) {}

    bool run()
    {
        skipSpace();
        // The declaration's contents are not examined, only skipped up to its closing ?>.
        if (startsWith ("<?xml") && ! skipPast ("?>"))
            return false;
        // Exactly one root element is allowed, with only white space and comments around it.
        if (! skipMisc() || ! element (0) || ! skipMisc())
            return false;
        // Trailing text of any other kind fails the document.
        return pos == text.size();
    }

private:
    // Depths 0 to 32 are accepted and an element at depth 33 fails, which bounds the recursion of
    // element.
    static constexpr int maxDepth = 32;
    const std::string& text;
    size_t pos = 0;

    bool startsWith (const char* s) const { return text.compare (pos, std::strlen (s), s) == 0; }
    char peek() const { return pos < text.size() ? text[pos] : '\0'; }
    static bool isSpace (char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    static bool isNameChar (char c, bool first)
    {
        const auto u = (unsigned char) c;
        // Bytes from 0x80 up count as name characters, so non-ASCII names pass. Digits, hyphens
        // and dots may not start a name.
        return std::isalpha (u) || c == '_' || c == ':' || u >= 0x80 || (! first && (std::isdigit (u) || c == '-' || c == '.'));
    }

    void skipSpace()
    {
        while (pos < text.size() && isSpace (text[pos]))
            ++pos;
    }

    bool skipPast (const char* end)
    {
        const auto found = text.find (end, pos);
        if (found == std::string::npos)
            return false;
        pos = found + std::strlen (end);
        return true;
    }

    bool skipMisc() // white space and comments
    {
        // A comment with no closing --> fails the document.
        for (skipSpace(); startsWith ("<!--"); skipSpace())
            if (! skipPast ("-->"))
                return false;
        return true;
    }

    bool name (std::string* out = nullptr)
    {
        const size_t start = pos;
        if (! isNameChar (peek(), true))
            return false;
        while (isNameChar (peek(), false))
            ++pos;
        if (out != nullptr)
            *out = text.substr (start, pos - start);
        return true;
    }

    bool element (int depth)
    {
        std::string tag;
        if (depth > maxDepth || peek() != '<')
            return false;
        ++pos;
        if (! name (&tag))
            return false;

        for (;;)
        {
            const size_t before = pos;
            skipSpace();
            if (startsWith ("/>"))
            {
                pos += 2;
                return true;
            }
            if (peek() == '>')
            {
                ++pos;
                break;
            }
            // pos == before means no white space followed the tag name or the last value, so <a
            // b='1'c='2'> fails.
            if (pos == before || ! name()) // attributes are separated by white space
                return false;
            skipSpace();
            if (peek() != '=')
                return false;
            ++pos;
            skipSpace();
            const char quote = peek();
            if (quote != '"' && quote != '\'')
                return false;
            const auto close = text.find (quote, pos + 1);
            // A value that contains < fails; the value's text is otherwise not examined.
            if (close == std::string::npos || text.find ('<', pos + 1) < close)
                return false;
            pos = close + 1;
        }

        // Content may only be white space, comments and child elements, so text, CDATA and
        // processing instructions all fail.
        for (;;)
        {
            if (! skipMisc())
                return false;
            if (startsWith ("</"))
            {
                pos += 2;
                std::string closing;
                // The closing name must match the opening tag exactly.
                if (! name (&closing) || closing != tag)
                    return false;
                skipSpace();
                if (peek() != '>')
                    return false;
                ++pos;
                return true;
            }
            if (! element (depth + 1))
                return false;
        }
    }
};
} // namespace

bool isSimpleXmlDocument (const std::string& text)
{
    return SimpleXmlCheck (text).run();
}

std::unique_ptr<juce::XmlElement> parseStateBlock (const void* data, int sizeInBytes)
{
    // The block needs eight header bytes plus at least one byte of text.
    if (data == nullptr || sizeInBytes < 9)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    // The first four bytes hold a little-endian magic number; a block without it is refused.
    if (juce::ByteOrder::littleEndianInt (bytes) != stateMagic)
        return {};

    // The length is read as signed, so one of 2^31 or more comes out negative and is refused.
    const auto length = (juce::int32) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length < 1)
        return {};

    // A zero-terminated copy, and only well-formed UTF-8: the framework's reader steps over as
    // many bytes as a lead byte announces, so a malformed sequence, or a block cut inside a
    // multi-byte character, would be read past its end.
    const auto available = std::min ((size_t) length, (size_t) sizeInBytes - 8);
    // strnlen stops at the first zero byte or at available, whichever comes first: a 20-byte block
    // that claims a length of 100 offers 12 bytes of text.
    const std::string text (bytes + 8, ::strnlen (bytes + 8, available));
    if (text.empty() || ! isValidUtf8 (text) || ! isSimpleXmlDocument (text))
        return {};

    // parseXML can still return null, and that null is passed on as it is.
    return juce::parseXML (juce::String::fromUTF8 (text.c_str(), (int) text.size()));
}

namespace
{
// A number the framework reads safely: all of the text, and an exponent of at most three
// significant digits (longer ones overflow its reader).
bool isPlainNumber (std::string_view text, size_t used)
{
    // Trailing characters after the number make the text not plain.
    if (used != text.size())
        return false;
    const auto e = text.find_first_of ("eE");
    if (e == std::string_view::npos)
        return true;
    auto digits = text.substr (e + 1);
    if (! digits.empty() && (digits[0] == '+' || digits[0] == '-'))
        digits.remove_prefix (1);
    // Leading zeros are not significant: "1e0005" keeps "5" and passes, while "1e1000" keeps four
    // digits and fails.
    while (! digits.empty() && digits[0] == '0')
        digits.remove_prefix (1);
    return digits.size() <= 3;
}
} // namespace

void sanitiseValues (juce::ValueTree& state)
{
    static const juce::Identifier value ("value");
    // Only direct children are visited; deeper elements keep their values as they are.
    for (auto child : state)
    {
        if (! child.hasProperty (value))
            continue;

        const auto text = child.getProperty (value).toString().toStdString();
        size_t used = 0;
        const auto number = readLeadingNumber (text, used);
        // NaN removes the attribute, text with no number becomes 0, and a number in an unsafe form
        // is written back as the number itself. Plain values are left untouched.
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
    // A missing attribute reaches readLeadingInt as empty text.
    return readLeadingInt (state.getProperty ("program").toString().toStdString());
}

} // namespace vl
