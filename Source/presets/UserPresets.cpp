/*
 * Stores the player's presets as small XML files in a folder, one file per name, and reads them
 * back. presetNameProblem checks a name before presetFile joins it to the folder, and
 * presetDocument builds the text that writeUserPreset saves. readUserPreset checks size, zero
 * bytes, UTF-8 and structure before parsing, then keeps only known parameters whose values are
 * finite numbers. Failures come back as false or an empty optional, with a one-line message for
 * the player.
 */
#include "presets/UserPresets.h"

#include "params/NumberText.h"
#include "params/ParameterSpecs.h"
#include "settings/UserFolders.h"
#include "state/SavedState.h"

#include <algorithm>
#include <cmath>

namespace vl
{

namespace
{
constexpr int longestName = 64;
// Files above 256 KiB (262144 bytes) are refused before they are loaded.
constexpr juce::int64 largestPresetFile = 256 * 1024;
constexpr const char* rootTag = "PARAMS";

juce::String quoted (const juce::String& name) { return "\"" + name + "\""; }
} // namespace

juce::File userPresetFolder()
{
    return dataFolder().getChildFile ("Presets");
}

std::vector<UserPreset> listUserPresets (const juce::File& folder)
{
    std::vector<UserPreset> presets;
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, juce::String ("*") + userPresetExtension))
        presets.push_back ({ file.getFileNameWithoutExtension(), file });

    // compareNatural orders digit runs by value, so "Pad 2" sorts before "Pad 10".
    std::sort (presets.begin(), presets.end(), [] (const UserPreset& a, const UserPreset& b) {
        return a.name.compareNatural (b.name) < 0;
    });
    return presets;
}

std::optional<juce::String> presetNameProblem (const juce::String& name)
{
    if (name.trim().isEmpty())
        return juce::String ("Give the preset a name.");
    // The length counts the name as given, untrimmed: 64 characters pass and 65 fail.
    if (name.length() > longestName)
        return "A preset name has at most " + juce::String (longestName) + " characters.";
    if (name != name.trim())
        return juce::String ("A preset name does not start or end with a space.");
    // With the other checks, this keeps a name from naming a path outside the folder or a hidden
    // file once presetFile appends the extension.
    if (name.startsWithChar ('.') || name.containsAnyOf ("/\\"))
        return juce::String ("A preset name has no / or \\ and does not start with a dot.");
    // Iterating a juce::String yields whole code points, so only C0 controls and DEL are refused
    // here.
    for (const auto c : name)
        if (c < 0x20 || c == 0x7f)
            return juce::String ("A preset name has no control characters.");
    return std::nullopt;
}

juce::File presetFile (const juce::File& folder, const juce::String& name)
{
    return folder.getChildFile (name + userPresetExtension);
}

juce::String presetDocument (const PresetValues& values)
{
    juce::XmlElement root (rootTag);
    for (const auto& [id, value] : values)
    {
        auto* child = root.createNewChildElement ("PARAM");
        child->setAttribute ("id", id);
        child->setAttribute ("value", value);
    }
    return root.toString();
}

bool writeUserPreset (const juce::File& file, const PresetValues& values, juce::String& message)
{
    const auto folder = file.getParentDirectory();
    // createDirectory also succeeds when the folder already exists, and by short-circuit order the
    // text is written only after it does.
    if (! folder.createDirectory() || ! file.replaceWithText (presetDocument (values)))
    {
        message = "Could not save preset " + quoted (file.getFileNameWithoutExtension()) + " in " + folder.getFullPathName() + ".";
        return false;
    }
    return true;
}

std::optional<PresetValues> readUserPreset (const juce::File& file, juce::String& message)
{
    const auto name = quoted (file.getFileNameWithoutExtension());
    // The size is checked before loading, so an oversized file is never read into memory.
    if (! file.existsAsFile() || file.getSize() > largestPresetFile)
    {
        message = "Could not read preset " + name + ": no such file, or far too large.";
        return std::nullopt;
    }

    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
    {
        message = "Could not read preset " + name + ".";
        return std::nullopt;
    }

    // The same strict checks as a saved state before the framework's parser sees the text.
    const std::string text (static_cast<const char*> (bytes.getData()), bytes.getSize());
    // Text with an embedded zero byte, invalid UTF-8, or anything beyond elements, attributes,
    // white space and comments never reaches parseXML.
    const auto xml = text.find ('\0') == std::string::npos && isValidUtf8 (text) && isSimpleXmlDocument (text)
                         ? juce::parseXML (juce::String::fromUTF8 (text.c_str(), (int) text.size()))
                         : nullptr;
    if (xml == nullptr)
    {
        message = "Preset " + name + " is damaged: it is not a complete document.";
        return std::nullopt;
    }

    PresetValues values;
    // A wrong root tag leaves readable false, so every child is skipped and the check below
    // rejects the file.
    bool readable = xml->hasTagName (rootTag);
    for (const auto* child : xml->getChildWithTagNameIterator ("PARAM"))
    {
        const auto id = child->getStringAttribute ("id");
        // Unknown IDs are skipped without touching readable. Once a value has failed, every later
        // child is skipped too.
        if (! readable || parameterIndex (id.toRawUTF8()) < 0)
            continue;

        const auto valueText = child->getStringAttribute ("value").trim().toStdString();
        size_t used = 0;
        const auto number = readLeadingNumber (valueText, used);
        // The whole trimmed text must be the number, and it must be finite as a float: "0.5x"
        // fails on used, and a value beyond float's range such as 1e39 fails as well.
        readable = number && used == valueText.size() && std::isfinite ((float) *number);
        values.emplace_back (id, readable ? (float) *number : 0.0f);
    }

    // Returns nothing if any value failed or no known parameter was found, even when other values
    // were read.
    if (! readable || values.empty())
    {
        message = name + " is not a Vorl preset.";
        return std::nullopt;
    }
    return values;
}

} // namespace vl
