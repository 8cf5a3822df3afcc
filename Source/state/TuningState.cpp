/*
 * Stores the tuning texts in a saved state as a child element and takes them back out on restore;
 * readTuning removes each element it reads, so none is left among the restored children.
 */
#include "state/TuningState.h"

namespace vl
{

namespace
{
constexpr const char* scaleAttribute = "scale";
constexpr const char* mappingAttribute = "mapping";
} // namespace

void writeTuning (const TuningFiles& files, juce::ValueTree& state)
{
    if (files.isEqualTemperament())
        return;

    juce::ValueTree element (tuningTag);
    if (! files.scaleText.empty())
        element.setProperty (scaleAttribute, juce::String::fromUTF8 (files.scaleText.c_str()), nullptr);
    if (! files.mappingText.empty())
        element.setProperty (mappingAttribute, juce::String::fromUTF8 (files.mappingText.c_str()), nullptr);
    state.appendChild (element, nullptr);
}

TuningFiles readTuning (juce::ValueTree& state)
{
    TuningFiles files;
    int elementsSeen = 0;
    // Runs from the last child down, so removing child i shifts no index still to visit; a second
    // TUNING element resets the result, so two give equal temperament.
    for (int i = state.getNumChildren(); --i >= 0;)
    {
        const auto child = state.getChild (i);
        if (! child.hasType (tuningTag))
            continue;
        if (++elementsSeen == 1)
            files = { child.getProperty (scaleAttribute).toString().toStdString(),
                      child.getProperty (mappingAttribute).toString().toStdString() };
        else
            files = {};
        state.removeChild (i, nullptr);
    }
    return files;
}

} // namespace vl
