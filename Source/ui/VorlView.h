#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>

class VorlProcessor;

namespace vlui
{

// The text under the vorls: how many keys are ringing.
juce::String ringingStatus (const std::array<std::atomic<float>, 128>& keyLevels);

// The row of 61 vorls, keys 36 to 96, that swing and glow with the level of their key.
// It keeps no state: the swing follows the clock, the levels come from the processor.
class VorlView : public juce::Component
{
public:
    explicit VorlView (VorlProcessor& processor);
    ~VorlView() override;

    void paint (juce::Graphics&) override;

private:
    VorlProcessor& processor;
};

} // namespace vlui
