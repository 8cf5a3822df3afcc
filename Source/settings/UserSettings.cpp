#include "settings/UserSettings.h"

#include "settings/UserFolders.h"
#include "state/SavedState.h"

#include <algorithm>

namespace vl
{

namespace
{
constexpr const char* rootTag = "VORLSETTINGS";
constexpr juce::int64 largestSettingsFile = 64 * 1024;

juce::File settingsFile() { return configFolder().getChildFile ("settings.xml"); }

// The settings document, or an empty one when the file is missing or not ours. Its text goes
// through the same strict check as a saved state before the framework's parser sees it.
std::unique_ptr<juce::XmlElement> readSettings()
{
    const auto file = settingsFile();
    if (file.existsAsFile() && file.getSize() <= largestSettingsFile)
    {
        const auto text = file.loadFileAsString().toStdString();
        if (isValidUtf8 (text) && isSimpleXmlDocument (text))
            if (auto xml = juce::parseXML (juce::String::fromUTF8 (text.c_str(), (int) text.size())); xml != nullptr && xml->hasTagName (rootTag))
                return xml;
    }
    return std::make_unique<juce::XmlElement> (rootTag);
}
} // namespace

bool isZoomChoice (int percent)
{
    return std::find (zoomChoices.begin(), zoomChoices.end(), percent) != zoomChoices.end();
}

int loadZoomPercent()
{
    const auto settings = readSettings();
    const auto text = settings->getStringAttribute ("zoom");
    const int percent = text.getIntValue();
    return text.containsOnly ("0123456789") && isZoomChoice (percent) ? percent : defaultZoom;
}

void saveZoomPercent (int percent)
{
    if (! isZoomChoice (percent))
        return;

    // Other settings in the file stay as they are; a failed write keeps the old file.
    auto settings = readSettings();
    settings->setAttribute ("zoom", percent);
    const auto file = settingsFile();
    if (file.getParentDirectory().createDirectory())
        settings->writeTo (file);
}

} // namespace vl
