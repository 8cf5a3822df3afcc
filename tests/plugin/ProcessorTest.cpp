/*
 * Drives the processor through processBlock as a host would and checks the output samples, the
 * engine's voices and the published meters. Each case builds MIDI with the fixture's run or with a
 * hand-made MidiBuffer when the message is not three bytes long. It then reads engine().voices to
 * see voice allocation, sustain pedal, controllers, pitch bend and pressure. Cases that loop call
 * freshProcessor first so that no voice or pedal state carries over. Within a case, the order of
 * blocks matters: whatever one run leaves in the engine is what the next run starts from.
 */
#include "ProcessorFixture.h"

#include <cmath>

namespace
{

// These are status bytes for channel 1. The low nibble is the channel, so 0x91 below is a note-on
// on channel 2.
constexpr juce::uint8 noteOn = 0x90, noteOff = 0x80, controller = 0xB0, bend = 0xE0;

TEST_F (ProcessorTest, AcceptsStereoOrMonoOutputOnly)
{
    using Set = juce::AudioChannelSet;
    // Each case is a layout with one output bus of that set, and only stereo and mono may pass.
    const std::pair<Set, bool> cases[] = {
        { Set::stereo(), true }, { Set::mono(), true }, { Set::create5point1(), false }, { Set::quadraphonic(), false },
    };
    for (const auto& [set, accepted] : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add (set);
        EXPECT_EQ (processor->checkBusesLayoutSupported (layout), accepted) << set.getDescription();
    }
    // An empty BusesLayout has no output bus and must be refused rather than treated as stereo.
    EXPECT_FALSE (processor->checkBusesLayoutSupported ({})) << "no output bus at all";
}

TEST_F (ProcessorTest, NoteOnSoundsFromItsOwnSample)
{
    // Positions 0 and 511 are the first and last samples of a 512-sample block. Each position gets
    // a new processor so the previous note's tail cannot make the leading samples nonzero.
    for (int k : { 0, 1, 100, 511 })
    {
        freshProcessor();
        const auto out = run ({ { k, noteOn, 60, 100 } });
        // ASSERT stops at the first nonzero sample, so a failure at position 511 reports one line
        // rather than up to 511.
        for (int i = 0; i < k; ++i)
            ASSERT_EQ (out.getSample (0, i), 0.0f) << "sample " << i << " before a note-on at " << k;
        EXPECT_NE (out.getSample (0, k), 0.0f) << "the note starts at sample " << k;
        EXPECT_NE (out.getSample (1, k), 0.0f);
    }
}

TEST_F (ProcessorTest, PositionsOutsideTheBlockAreClampedIntoIt)
{
    // Stamped after the end: takes effect after the last sample, so it sounds from the next block.
    auto late = run ({ { 700, noteOn, 60, 100 } });
    // getMagnitude (0, blockSize) spans all 512 samples of channel 0, so the late note-on must
    // leave the whole block silent yet already hold a voice.
    EXPECT_EQ (late.getMagnitude (0, blockSize), 0.0f);
    EXPECT_NE (voiceFor (60), nullptr);
    // The following empty block sounds from its first sample, so the event was applied at the
    // block's end rather than dropped.
    EXPECT_NE (run ({}).getSample (0, 0), 0.0f);

    freshProcessor();
    auto early = run ({ { -40, noteOn, 64, 100 } });
    EXPECT_NE (early.getSample (0, 0), 0.0f) << "a negative position sounds from sample 0";
}

TEST_F (ProcessorTest, TwoNoteOnsForOneKeyShareOneVoice)
{
    run ({ { 0, noteOn, 60, 100 }, { 200, noteOn, 60, 50 } });
    EXPECT_EQ (activeVoices(), 1);
    EXPECT_EQ (engine().voices[0].note, 60);
    // velGain is velocity/127 raised to 1.5. For 50 that is 0.3937^1.5 ≈ 0.247, so matching it
    // shows the second note-on restarted voice 0 instead of keeping the gain from velocity 100.
    EXPECT_FLOAT_EQ (engine().voices[0].velGain, std::pow (50.0f / 127.0f, 1.5f)) << "restarted by the second note";
}

TEST_F (ProcessorTest, RetriggerReusesTheVoiceInAnyKeyState)
{
    // With the pedal down, keys 60 and 62 take voices 0 and 1. Key 60 is then released, so the
    // pedal keeps it.
    run ({ { 0, controller, 64, 127 }, { 0, noteOn, 60, 100 }, { 10, noteOn, 62, 100 }, { 20, noteOff, 60, 0 } });
    ASSERT_TRUE (engine().voices[0].sustained);
    run ({ { 0, noteOn, 60, 90 } });
    // Still two voices: key 60's new note-on took back voice 0 rather than claiming voice 2.
    EXPECT_EQ (activeVoices(), 2);
    EXPECT_TRUE (engine().voices[0].held) << "the pedal-kept voice was retriggered, not a new one taken";
    EXPECT_FALSE (engine().voices[0].sustained);
}

TEST_F (ProcessorTest, FreeVoicesAreTakenLowestIndexFirst)
{
    run ({ { 0, noteOn, 60, 100 }, { 0, noteOn, 64, 100 }, { 0, noteOn, 67, 100 } });
    run ({ { 0, noteOff, 64, 0 } });
    engine().voices[1].active = false; // as if it had ended
    // Voices 0 to 2 hold keys 60, 64 and 67, and voice 1 was freed by hand. Index 1 is the lowest
    // free slot, ahead of 3.
    run ({ { 0, noteOn, 72, 100 } });
    EXPECT_EQ (engine().voices[1].note, 72);
    // A note of -1 marks a voice that has never played.
    EXPECT_EQ (engine().voices[3].note, -1) << "never used";
}

TEST_F (ProcessorTest, SeventeenthNoteStealsTheQuietestVoice)
{
    // All sixteen equally loud: the tie goes to voice 0.
    juce::MidiBuffer midi;
    // Seventeen note-ons on keys 40 to 56 arrive at sample 0, all at velocity 100. The first
    // sixteen fill every voice, so key 56 has to steal one.
    for (int i = 0; i < 17; ++i)
    {
        const juce::uint8 bytes[] = { noteOn, (juce::uint8) (40 + i), 100 };
        midi.addEvent (bytes, 3, 0);
    }
    juce::AudioBuffer<float> buffer (2, blockSize);
    processor->processBlock (buffer, midi);
    // Voice 0 taking key 56 shows that a tie among equal levels goes to the lowest index.
    EXPECT_EQ (engine().voices[0].note, 56);
    EXPECT_EQ (activeVoices(), 16);

    // One voice clearly quieter than the rest is the one stolen.
    freshProcessor();
    // Each note gets its own 64-sample block. Voice 5 (key 45) plays at velocity 20 against 110
    // for the rest, so it is the quietest when key 90 arrives.
    for (int i = 0; i < 16; ++i)
        run ({ { 0, noteOn, (juce::uint8) (40 + i), (juce::uint8) (i == 5 ? 20 : 110) } }, 64);
    run ({ { 0, noteOn, 90, 100 } }, 64);
    EXPECT_EQ (engine().voices[5].note, 90);
}

TEST_F (ProcessorTest, PedalKeepsReleasedNotesUntilItIsLifted)
{
    run ({ { 0, controller, 64, 127 }, { 0, noteOn, 60, 100 }, { 100, noteOff, 60, 0 } });
    const auto& v = engine().voices[0];
    EXPECT_TRUE (v.active);
    EXPECT_FALSE (v.held);
    EXPECT_TRUE (v.sustained);
    // These tests read a releaseNoiseAmp above 0 as the sign that a voice has been released.
    EXPECT_EQ (v.releaseNoiseAmp, 0.0f) << "not released while the pedal is down";

    run ({ { 0, noteOff, 60, 0 } });
    EXPECT_TRUE (v.sustained) << "a second note-off changes nothing";
    EXPECT_EQ (v.releaseNoiseAmp, 0.0f);

    run ({ { 0, controller, 64, 10 } });
    EXPECT_FALSE (engine().sustainDown);
    EXPECT_FALSE (v.sustained);
    EXPECT_GT (v.releaseNoiseAmp, 0.0f) << "lifting the pedal releases it";
    EXPECT_LT (v.releaseFactor, 1.0f);
}

TEST_F (ProcessorTest, PedalPressedAfterNoteOffDoesNotCatchTheRelease)
{
    // The note-off at 100 comes before the pedal-down at 200, so the voice is already releasing
    // when the pedal goes down.
    run ({ { 0, noteOn, 60, 100 }, { 100, noteOff, 60, 0 }, { 200, controller, 64, 127 } });
    const auto& v = engine().voices[0];
    EXPECT_TRUE (engine().sustainDown);
    EXPECT_FALSE (v.held);
    EXPECT_FALSE (v.sustained) << "still releasing";
}

TEST_F (ProcessorTest, AllNotesOffAndAllSoundOffReleaseRatherThanCut)
{
    // In the MIDI standard, CC 120 is All Sound Off and CC 123 is All Notes Off. Both are expected
    // to release voices here, not silence them at once.
    for (juce::uint8 cc : { juce::uint8 { 120 }, juce::uint8 { 123 } })
    {
        freshProcessor();
        // Before the CC, key 60 is held by its key and key 64 is kept only by the pedal, so both
        // kinds of voice meet the message.
        run ({ { 0, controller, 64, 127 }, { 0, noteOn, 60, 100 }, { 0, noteOn, 64, 100 }, { 10, noteOff, 64, 0 } });
        run ({ { 0, controller, cc, 0 } });

        EXPECT_EQ (activeVoices(), 2) << "CC " << (int) cc << " fades, it does not stop";
        for (const auto& v : { engine().voices[0], engine().voices[1] })
        {
            EXPECT_FALSE (v.held);
            EXPECT_FALSE (v.sustained);
            EXPECT_GT (v.releaseNoiseAmp, 0.0f);
        }
        EXPECT_TRUE (engine().sustainDown) << "the pedal keeps its state";
    }
}

TEST_F (ProcessorTest, PitchBendMapsTheFourteenBitValue)
{
    // The 14-bit value is mapped as (value − 8192) / 8192. So 0 gives −1, 0x2000 gives 0, 16383
    // gives 8191/8192, and 4096 gives −0.5.
    const std::pair<int, float> cases[] = { { 0x0000, -1.0f }, { 0x2000, 0.0f }, { 0x3FFF, 8191.0f / 8192.0f }, { 0x1000, -0.5f } };
    for (const auto& [value, expected] : cases)
    {
        // The low seven bits go in the first data byte and the high seven in the second, as a
        // pitch-bend message carries them.
        run ({ { 0, bend, (juce::uint8) (value & 0x7F), (juce::uint8) (value >> 7) } }, 16);
        EXPECT_EQ (engine().pitchBend, expected) << value;
    }
}

TEST_F (ProcessorTest, KeyPressureAndAMembersChannelPressureReachTheirOwnNotes)
{
    // Returns the pressure target of the active voice on a key. If no voice sounds that key, the
    // test fails and the lambda returns −1, so the caller's comparison fails too.
    const auto pressureOf = [this] (int key) {
        for (const auto& voice : engine().voices)
            if (voice.active && voice.note == key)
                return voice.expression.pressure.target;
        ADD_FAILURE() << "no voice sounds key " << key;
        return -1.0f;
    };

    // 0xA0 is polyphonic key pressure on channel 1. Value 127 reaches key 64 as 1, and key 60
    // stays at 0.
    run ({ { 0, noteOn, 60, 100 }, { 0, noteOn, 64, 100 }, { 10, 0xA0, 64, 127 } });
    EXPECT_EQ (pressureOf (64), 1.0f);
    EXPECT_EQ (pressureOf (60), 0.0f);

    // Channel pressure is two bytes long; on an MPE member channel it presses that channel's note.
    processor->setMpe (vl::MpeZones::standard());
    run ({ { 0, 0x91, 67, 100 }, { 0, 0x92, 71, 100 } });
    juce::MidiBuffer midi;
    // 0xD1 is channel pressure on channel 2, a two-byte message that makeMidi's three-byte events
    // cannot carry. Value 64 should reach only key 67, the note on that channel, as 64/127.
    const juce::uint8 channelPressure[] = { 0xD1, 64 };
    midi.addEvent (channelPressure, 2, 5);
    juce::AudioBuffer<float> buffer (2, blockSize);
    processor->processBlock (buffer, midi);
    EXPECT_EQ (pressureOf (67), 64.0f / 127.0f);
    EXPECT_EQ (pressureOf (71), 0.0f);
}

TEST_F (ProcessorTest, ShortOrUnknownMessagesAreIgnored)
{
    juce::MidiBuffer midi;
    // A note-on missing its velocity byte, a SysEx message and a program change go in together.
    // None may start a voice, and all must still be consumed.
    const juce::uint8 shortNote[] = { noteOn, 60 };
    midi.addEvent (shortNote, 2, 0);
    const juce::uint8 sysex[] = { 0xF0, 0x7E, 0x7F, 0x09, 0x01, 0x90, 0x40, 0x40, 0x00, 0x00, 0xF7 };
    midi.addEvent (sysex, (int) sizeof (sysex), 0);
    const juce::uint8 programChange[] = { 0xC0, 5 };
    midi.addEvent (programChange, 2, 0);

    juce::AudioBuffer<float> buffer (2, 64);
    processor->processBlock (buffer, midi);
    EXPECT_EQ (activeVoices(), 0);
    EXPECT_TRUE (midi.isEmpty());
}

TEST_F (ProcessorTest, EmptyBlocksApplyTheirEventsButPublishNothing)
{
    run ({ { 0, controller, 64, 127 }, { 0, noteOn, 60, 100 } });
    const float peak = processor->outputPeak.load();
    const float load = processor->cpuLoad.load();
    const float level = processor->keyLevels[60].load();
    ASSERT_GT (level, 0.0f);

    // Two kinds of empty block are tried: zero samples with two channels, and 64 samples with no
    // channels.
    for (const auto& [samples, channels] : { std::pair { 0, 2 }, std::pair { 64, 0 } })
    {
        juce::AudioBuffer<float> empty (channels, samples);
        auto midi = makeMidi ({ { 0, noteOff, 60, 0 }, { 0, controller, 64, 0 } });
        processor->processBlock (empty, midi);

        EXPECT_TRUE (midi.isEmpty());
        EXPECT_FALSE (engine().sustainDown) << "the pedal-up in an empty block is not lost";
        EXPECT_FALSE (engine().voices[0].sustained);
        EXPECT_GT (engine().voices[0].releaseNoiseAmp, 0.0f) << "and the voice is released";
        // The meters keep what the first block published, so an empty block changes the engine but
        // not the peak, load or key levels.
        EXPECT_EQ (processor->outputPeak.load(), peak);
        EXPECT_EQ (processor->cpuLoad.load(), load);
        EXPECT_EQ (processor->keyLevels[60].load(), level);
    }
}

TEST_F (ProcessorTest, BlockBeforePrepareIsSilentAndConsumesTheMidi)
{
    // This processor was never prepared. processBlock must still overwrite the 0.5-filled buffer
    // with silence and drain the MIDI without starting a voice.
    VorlProcessor fresh;
    juce::AudioBuffer<float> buffer (2, 256);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.5f, 256);
    auto midi = makeMidi ({ { 0, noteOn, 60, 100 } });

    fresh.processBlock (buffer, midi);
    EXPECT_EQ (buffer.getMagnitude (0, 256), 0.0f);
    EXPECT_TRUE (midi.isEmpty());
    for (const auto& v : fresh.engine.voices)
        EXPECT_FALSE (v.active);
}

TEST_F (ProcessorTest, OneChannelBlockCarriesTheMeanOfTheStereoRendering)
{
    // A second processor gets the same events rendered in stereo. Both see identical input block
    // after block, so their engine states stay equal and their outputs can be compared.
    VorlProcessor stereoTwin;
    stereoTwin.prepareToPlay (sampleRate, blockSize);

    for (int block = 0; block < 6; ++block)
    {
        // Keys 40, 49, …, 85 come one per block at sample 10, so earlier notes keep sounding while
        // new ones start.
        const std::initializer_list<MidiEvent> events = { { 10, noteOn, (juce::uint8) (40 + 9 * block), 100 } };

        juce::AudioBuffer<float> stereo (2, blockSize);
        auto stereoMidi = makeMidi (events);
        stereoTwin.processBlock (stereo, stereoMidi);

        const auto mono = run (events, blockSize, 1);
        for (int i = 0; i < blockSize; ++i)
            ASSERT_FLOAT_EQ (mono.getSample (0, i), 0.5f * (stereo.getSample (0, i) + stereo.getSample (1, i))) << i;
    }
}

TEST_F (ProcessorTest, OneChannelBlockLargerThanAnnouncedIsRenderedInPieces)
{
    // 5 · 512 + 3 = 2563 samples, more than the 512 announced to prepareToPlay. The note at 1500
    // falls in the third 512-sample piece.
    const int big = blockSize * 5 + 3;
    const auto mono = run ({ { 0, noteOn, 60, 100 }, { 1500, noteOn, 67, 100 } }, big, 1);
    EXPECT_GT (mono.getMagnitude (0, 0, 512), 0.0f);
    EXPECT_GT (mono.getMagnitude (0, big - 512, 512), 0.0f);
    // Every sample is checked as finite, including the 3-sample remainder after the five full
    // pieces.
    for (int i = 0; i < big; ++i)
        ASSERT_TRUE (std::isfinite (mono.getSample (0, i)));
}

TEST_F (ProcessorTest, ChannelsBeyondTheSecondComeBackUnchanged)
{
    juce::AudioBuffer<float> buffer (4, blockSize);
    buffer.clear();
    // Channels 2 and 3 get distinct ramps (2000 + i and 3000 + i), so any write to them would
    // show.
    for (int c = 2; c < 4; ++c)
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (c, i, (float) (c * 1000 + i));

    auto midi = makeMidi ({ { 0, noteOn, 60, 100 } });
    processor->processBlock (buffer, midi);
    for (int c = 2; c < 4; ++c)
        for (int i = 0; i < blockSize; ++i)
            ASSERT_EQ (buffer.getSample (c, i), (float) (c * 1000 + i));
    EXPECT_GT (buffer.getMagnitude (0, 0, blockSize), 0.0f);
}

TEST_F (ProcessorTest, PublishesKeyLevelsPeakAndLoadAfterEachBlock)
{
    const auto out = run ({ { 0, noteOn, 60, 127 }, { 0, noteOn, 72, 64 } });

    const auto* v60 = voiceFor (60);
    const auto* v72 = voiceFor (72);
    ASSERT_TRUE (v60 != nullptr && v72 != nullptr);
    // A key's published level is its voice's velGain times envFund after the block, and keys
    // without a voice read 0.
    EXPECT_EQ (processor->keyLevels[60].load(), v60->velGain * v60->envFund);
    EXPECT_EQ (processor->keyLevels[72].load(), v72->velGain * v72->envFund);
    for (int key : { 0, 59, 61, 127 })
        EXPECT_EQ (processor->keyLevels[(size_t) key].load(), 0.0f) << key;

    const float peak = std::max (out.getMagnitude (0, 0, blockSize), out.getMagnitude (1, 0, blockSize));
    // 0.9995^512 ≈ 0.774. Even if the loudest sample came first, the follower ends at or above
    // 0.77 of it, and it never exceeds it.
    EXPECT_GE (processor->outputPeak.load(), peak * 0.77f) << "a fresh follower decays at most 0.9995^512 from the loudest sample";
    EXPECT_LE (processor->outputPeak.load(), peak);
    EXPECT_GT (processor->cpuLoad.load(), 0.0f);
}

TEST_F (ProcessorTest, PeakFallsBy0_9995PerSampleInSilence)
{
    run ({ { 0, noteOn, 60, 127 } });
    // Every voice is stopped by hand and the reverb mix is set to 0, so after one settling block
    // the output is silent and the peak can only decay.
    for (auto& v : engine().voices)
        v.active = false;
    setParameter ("revMix", 0.0f);
    run ({}); // let the filters' last ripples pass

    const float before = processor->outputPeak.load();
    run ({});
    // One silent block scales the peak by 0.9995^512 ≈ 0.774, with a tolerance of 1e-4 of the
    // starting value.
    EXPECT_NEAR (processor->outputPeak.load(), before * std::pow (0.9995, blockSize), before * 1.0e-4);
}

TEST_F (ProcessorTest, DenormalsAreFlushedWhileProcessing)
{
    run ({ { 0, noteOn, 60, 100 } });
    auto& v = engine().voices[0];
    // 1e-39 lies below the smallest normal float (about 1.18e-38). Multiplied by decayBell it
    // would stay subnormal unless flush-to-zero is on during the block.
    v.envBell = 1.0e-39f; // subnormal
    v.decayBell = 0.9999f;
    run ({});
    EXPECT_EQ (v.envBell, 0.0f) << "a subnormal envelope is flushed inside processBlock";

    // 1e-38 × 0.01 is subnormal, and it is nonzero only if the test thread no longer flushes after
    // processBlock returns. volatile stops the product being computed at compile time.
    volatile float tiny = 1.0e-38f;
    EXPECT_GT (tiny * 0.01f, 0.0f) << "and the caller's floating-point mode is restored afterwards";
}

TEST_F (ProcessorTest, OnScreenKeyboardNotesAreMergedIntoTheBlock)
{
    processor->keyboardState.noteOn (1, 67, 0.8f);
    run ({});
    const auto* v = voiceFor (67);
    ASSERT_NE (v, nullptr);
    // The on-screen velocity 0.8 becomes round(101.6) = 102 out of 127 before velGain's 1.5 power
    // is applied.
    EXPECT_FLOAT_EQ (v->velGain, std::pow (std::round (0.8f * 127.0f) / 127.0f, 1.5f));

    run ({ { 0, noteOn, 48, 100 } });
    // The mask 0xffff covers all sixteen channels.
    EXPECT_TRUE (processor->keyboardState.isNoteOnForChannels (0xffff, 48)) << "incoming notes show on the keyboard";
}

TEST_F (ProcessorTest, QueuedExternalMidiPlaysAtItsFrameInTheNextBlock)
{
    // Pushes one three-byte event onto the external queue. A refused push fails the test.
    const auto queue = [this] (std::uint32_t frame, juce::uint8 status, juce::uint8 key, juce::uint8 velocity) {
        vl::QueuedMidiEvent event;
        event.frame = frame;
        event.bytes[0] = status;
        event.bytes[1] = key;
        event.bytes[2] = velocity;
        ASSERT_TRUE (processor->externalMidi.push (event));
    };

    queue (300, noteOn, 64, 100);
    queue (10, 0xC0, 5, 0); // a program change is not among the messages the instrument plays
    const auto out = run ({});
    // The magnitude of samples 0 to 299 must be zero.
    EXPECT_EQ (out.getMagnitude (0, 300), 0.0f) << "silent before its frame";
    EXPECT_NE (out.getSample (0, 300), 0.0f) << "sounds from frame 300";
    EXPECT_TRUE (processor->keyboardState.isNoteOnForChannels (0xffff, 64)) << "shows on the keyboard";
    EXPECT_EQ (processor->getCurrentProgram(), 0);

    // A frame beyond a shorter block plays at its last sample rather than being lost.
    queue (5000, noteOff, 64, 0);
    // Frame 5000 lies past this 64-sample block, so the note-off lands at sample 63. It clears
    // held while the voice is still releasing.
    run ({}, 64);
    ASSERT_NE (voiceFor (64), nullptr);
    EXPECT_FALSE (voiceFor (64)->held);

    // What arrived while the processor was not playing is dropped at the next prepare.
    queue (0, noteOn, 72, 100);
    // prepareToPlay runs again while the note-on for key 72 is still queued.
    processor->prepareToPlay (sampleRate, blockSize);
    run ({});
    EXPECT_EQ (voiceFor (72), nullptr);
}

} // namespace

namespace
{

TEST_F (ProcessorTest, PresentsItselfAsAStereoSynthWithAnEightSecondTail)
{
    EXPECT_EQ (processor->getName(), "Vorl");
    EXPECT_STREQ (JucePlugin_VersionString, "1.0.0");
    // The tail stays at 8 seconds, even after revDecay is raised to 12 below.
    EXPECT_EQ (processor->getTailLengthSeconds(), 8.0);
    EXPECT_TRUE (processor->acceptsMidi());
    EXPECT_FALSE (processor->producesMidi());
    EXPECT_FALSE (processor->isMidiEffect());
    EXPECT_TRUE (processor->hasEditor());
    EXPECT_EQ (processor->getBusCount (true), 0);
    ASSERT_EQ (processor->getBusCount (false), 1);
    EXPECT_EQ (processor->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor->getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());

    setParameter ("revDecay", 12.0f);
    EXPECT_EQ (processor->getTailLengthSeconds(), 8.0) << "whatever the parameters";
}

} // namespace
