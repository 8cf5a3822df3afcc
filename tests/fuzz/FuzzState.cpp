// libFuzzer target: any bytes as a saved-state block. A block the reader refuses must leave the
// state exactly as it was; whatever is accepted must leave every parameter finite and in range,
// and the tuning one that plays.
#include "PluginProcessor.h"
#include "state/SavedState.h"

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Kept for the whole run and never torn down: libFuzzer leaves through exit().
    static auto* framework = new juce::ScopedJuceInitialiser_GUI();
    static auto& processor = *new VorlProcessor();
    static juce::MemoryBlock known;
    juce::ignoreUnused (framework);
    if (known.isEmpty())
    {
        processor.setCurrentProgram (4);
        processor.getStateInformation (known);
    }

    processor.setStateInformation (known.getData(), (int) known.getSize());
    const bool usable = vl::parseStateBlock (data, (int) size) != nullptr;
    processor.setStateInformation (data, (int) size);

    juce::MemoryBlock after;
    processor.getStateInformation (after);
    if (! usable && after != known)
        std::abort();

    for (const auto& spec : vl::parameterSpecs)
    {
        const float v = processor.parameters.getRawParameterValue (spec.id)->load();
        if (! (v >= spec.min && v <= spec.max))
            std::abort();
    }
    // A tuning that came through always makes a key table of finite, bounded offsets.
    std::string problem;
    const auto keys = vl::buildKeyTuning (processor.tuning(), problem);
    if (! keys)
        std::abort();
    for (const float offset : keys->semitoneOffsets)
        if (! (std::abs (offset) <= vl::maxSemitoneOffset))
            std::abort();

    if (processor.getCurrentProgram() < 0 || processor.getCurrentProgram() >= processor.getNumPrograms())
        std::abort();
    return 0;
}
