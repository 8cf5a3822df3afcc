/*
 * Checks, lists and saves the voice count as an attribute on a saved state's root, present only
 * when it is not the default.
 */
#include "state/PolyphonyState.h"

#include "engine/VorlEngine.h"

#include <algorithm>

namespace vl
{

bool isPolyphonyChoice (int voices) noexcept
{
    return std::find (polyphonyChoices.begin(), polyphonyChoices.end(), voices) != polyphonyChoices.end();
}

std::string polyphonyChoicesText()
{
    std::string text;
    for (size_t i = 0; i < polyphonyChoices.size(); ++i)
        text += (i == 0 ? "" : i + 1 < polyphonyChoices.size() ? ", " : " or ") + std::to_string (polyphonyChoices[i]);
    return text;
}

void writePolyphony (int voices, juce::ValueTree& state)
{
    if (voices != VorlEngine::defaultPolyphony)
        state.setProperty (polyphonyAttribute, voices, nullptr);
    else
        state.removeProperty (polyphonyAttribute, nullptr);
}

int readPolyphony (juce::ValueTree& state)
{
    const auto text = state.getProperty (polyphonyAttribute).toString();
    state.removeProperty (polyphonyAttribute, nullptr);

    // Three digits at most keeps getIntValue from overflowing. A missing attribute reads as empty
    // text, so voices is 0, which names no choice, and the default is returned.
    const bool plainNumber = text.isNotEmpty() && text.containsOnly ("0123456789") && text.length() <= 3;
    const int voices = plainNumber ? text.getIntValue() : 0;
    return isPolyphonyChoice (voices) ? voices : VorlEngine::defaultPolyphony;
}

} // namespace vl
