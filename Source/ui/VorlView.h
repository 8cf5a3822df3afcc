#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>

class VorlProcessor;

namespace vlui
{

// The text under the vorls: how many keys are ringing.
juce::String ringingStatus (const std::array<std::atomic<float>, 128>& keyLevels);

// The row of 61 vorls, keys 36 to 96, that swing and glow with the level of their key, and the
// status line under them. The swing follows the clock, the levels come from the processor.
class VorlView : public juce::Component
{
public:
    explicit VorlView (VorlProcessor& processor);
    ~VorlView() override;

    void paint (juce::Graphics&) override;

    // A one-line message in place of the ringing count: until cleared when `forMilliseconds` is
    // 0, else for that long.
    void showMessage (const juce::String& text, int forMilliseconds);
    void clearMessage();
    juce::String statusText() const;

private:
    VorlProcessor& processor;
    juce::String message;
    juce::uint32 messageEnds = 0; // 0: stays until cleared
};

} // namespace vlui
