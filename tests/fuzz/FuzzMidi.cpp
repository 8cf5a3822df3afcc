// libFuzzer target: any bytes as a MIDI stream, at any positions, in blocks of any size and
// channel count, with controls jumping, MPE switching and tunings changing between blocks. The
// output must stay finite and within +-1, the current program one of the table, and nothing may
// crash.
#include "PluginProcessor.h"

#include <cmath>
#include <iterator>
#include <string>
#include <cstdlib>

namespace
{
// Reads little chunks off the input; runs dry as zeros.
struct Reader
{
    const uint8_t* data;
    size_t size;
    uint8_t byte() { return size > 0 ? (--size, *data++) : 0; }
    int number (int limit) { return (int) (((unsigned) byte() << 8 | byte()) % (unsigned) limit); }
};
} // namespace

// Tunings a player might load: none, nineteen equal steps on a mapping with silent keys, and
// scales whose steps are tiny or whole octaves wide, which take keys to the edges of hearing.
const vl::TuningFiles tunings[] = {
    {},
    { "19\n 1\n 63.158\n", "7\n0\n127\n60\n69\n432.0\n1\n0\nx\n0\n" },
    { "tiny\n 1\n 0.001\n", {} },
    { "octaves\n 1\n 1200.0\n", "0\n0\n127\n60\n60\n8.0\n0\n" },
};

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Kept for the whole run and never torn down: libFuzzer leaves through exit().
    static auto* framework = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (framework);
    Reader in { data, size };

    VorlProcessor processor;
    const double rates[] = { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 };
    const int announced = 1 + in.number (1024);
    processor.setCurrentProgram (in.number (26));
    processor.prepareToPlay (rates[in.number (5)], announced);

    for (int blocks = 0; blocks < 8 && in.size > 0; ++blocks)
    {
        const int channels = 1 + in.number (8);
        const int samples = in.number (2 * announced + 2);
        juce::AudioBuffer<float> buffer (channels, samples);
        buffer.clear();

        // The player between blocks: MPE switched, a tuning loaded (some far out of the ordinary).
        if (const int choice = in.number (16); choice < 2)
            processor.setMpe (choice == 0 ? vl::MpeZones {} : vl::MpeZones { in.number (16), in.number (16), in.number (97) });
        else if (choice < (int) (2 + std::size (tunings)))
        {
            std::string problem;
            processor.setTuning (tunings[choice - 2], problem);
        }

        // A host's automation between blocks: a few controls jump, so the block glides.
        for (int moves = in.number (4); moves > 0 && in.size > 0; --moves)
            processor.getParameters()[in.number (vl::numParameters)]->setValueNotifyingHost ((float) in.number (1001) / 1000.0f);

        juce::MidiBuffer midi;
        for (int events = in.number (64); events > 0 && in.size > 0; --events)
        {
            uint8_t bytes[16];
            const int length = 1 + in.number (16);
            for (int i = 0; i < length; ++i)
                bytes[i] = in.byte();
            midi.addEvent (bytes, length, in.number (2 * samples + 200) - 100);
        }

        processor.processBlock (buffer, midi);
        for (int c = 0; c < std::min (channels, 2); ++c)
            for (int i = 0; i < samples; ++i)
                if (! (std::abs (buffer.getSample (c, i)) <= 1.0f))
                    std::abort();

        // The message thread's part between blocks: a program MIDI chose becomes the current one.
        processor.publishControllerValues();
        if (processor.getCurrentProgram() < 0 || processor.getCurrentProgram() >= processor.getNumPrograms())
            std::abort();
    }
    return 0;
}
