// The host's play head as the processor hands it to the engine: synced LFOs follow a playing
// song's position and run free at the last tempo the host gave, 120 BPM when it gave none.
#include "ProcessorFixture.h"

#include <cmath>

namespace
{

class HostTransport : public ProcessorTest
{
protected:
    HostPlayHead host;

    // The tremolo synced to an eighth note, its depth up so that it runs while nothing sounds.
    void syncTremoloToEighths()
    {
        setParameter ("tremDepth", 0.5f);
        setParameter ("tremSync", 1.0f);
        auto& rate = *processor->parameters.getParameter ("tremRate");
        rate.setValueNotifyingHost (rate.getValueForText ("1/8"));
    }

    // Tremolo cycles over four seconds of blocks (375 of them), from the phase after each block.
    double cyclesInFourSeconds()
    {
        double cycles = 0.0;
        float last = engine().tremolo.phase;
        for (int blocks = 0; blocks < 375; ++blocks)
        {
            run ({});
            const float phase = engine().tremolo.phase;
            cycles += phase >= last ? phase - last : phase + 1.0f - last;
            last = phase;
        }
        return cycles;
    }
};

TEST_F (HostTransport, WithoutAPlayHeadASyncedTremoloRunsFreeAt120Bpm)
{
    syncTremoloToEighths();
    run ({});
    EXPECT_NEAR (cyclesInFourSeconds(), 16.0, 0.01) << "an eighth note at 120 BPM: four cycles a second";
}

TEST_F (HostTransport, AStoppedHostsTempoStaysAfterItsPlayHeadGoes)
{
    syncTremoloToEighths();
    processor->setPlayHead (&host);
    host.set (false, 90.0, 0.0);
    run ({});
    EXPECT_NEAR (cyclesInFourSeconds(), 12.0, 0.01) << "three cycles a second at 90 BPM";

    processor->setPlayHead (nullptr);
    EXPECT_NEAR (cyclesInFourSeconds(), 12.0, 0.01) << "the last tempo the host gave";
}

TEST_F (HostTransport, APlayingHostSetsTheSyncedPhaseAtEachBlockEvenWhenItJumps)
{
    syncTremoloToEighths();
    processor->setPlayHead (&host);
    const double blockBeats = blockSize / sampleRate * 100.0 / 60.0;
    for (const double ppq : { 8.3, 8.3 + blockBeats, 0.0, 5.07 }) // a loop back to the start, then a jump ahead
    {
        host.set (true, 100.0, ppq);
        run ({});
        // An eighth note is half a beat: the phase the block ends on is how far into its eighth the
        // song is at the block's last sample.
        const double cycles = (ppq + blockBeats * (blockSize - 1) / blockSize) / 0.5;
        EXPECT_NEAR (engine().tremolo.phase, cycles - std::floor (cycles), 1.0e-4) << "block from beat " << ppq;
    }
}

TEST_F (HostTransport, TheHostHearsThatARatesTextChangedWhenItsSyncTurns)
{
    HostListener listener;
    processor->addListener (&listener);
    processor->reportRateTextChanges();
    EXPECT_EQ (listener.parameterInfoChanges, 0);

    for (const auto& [id, on] : { std::pair { "phSync", 1.0f }, std::pair { "tremSync", 1.0f }, std::pair { "phSync", 0.0f } })
    {
        const int before = listener.parameterInfoChanges;
        setParameter (id, on);
        processor->reportRateTextChanges();
        processor->reportRateTextChanges();
        EXPECT_EQ (listener.parameterInfoChanges, before + 1) << id << " turned " << (on > 0.5f ? "on" : "off") << ": told once";
    }
    processor->removeListener (&listener);
}

} // namespace
