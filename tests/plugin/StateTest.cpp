/*
 * Tests for saving and restoring the processor's state block. The block is an 8-byte header (four
 * magic bytes, then the text length as a little-endian integer), the one-line XML text, and a
 * trailing zero byte. The save and load helpers wrap getStateInformation and setStateInformation,
 * and reopen plays the part of a host restoring a song. The tests pin the layout against a golden
 * file and require save, load, save to give identical bytes. Polyphony, tuning, MPE and sync
 * settings must be written only when they differ from their defaults. Blocks that fail the checks
 * must leave the state untouched, and the last group calls the text checks directly.
 */
#include "ProcessorFixture.h"
#include "state/PolyphonyState.h"
#include "state/TuningState.h"
#include "state/SavedState.h"

#include <cstdlib>
#include <random>

namespace
{

juce::MemoryBlock save (VorlProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

void load (VorlProcessor& p, const juce::MemoryBlock& block)
{
    // The block's size is cast to int, because setStateInformation takes an int size.
    p.setStateInformation (block.getData(), (int) block.getSize());
}

// The XML text inside a state block.
juce::String stateText (const juce::MemoryBlock& block)
{
    // Skips the 8 header bytes and drops the trailing zero, so a 100-byte block gives 91
    // characters of text; the block must be at least 9 bytes long.
    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9);
}

// A new instance that restored `saved` and played a block since, as a host reopening a song.
std::unique_ptr<VorlProcessor> reopen (const juce::MemoryBlock& saved)
{
    auto restored = std::make_unique<VorlProcessor>();
    // The instance is prepared at 48 kHz with 512-sample blocks before the state is loaded, in the
    // order a host would use.
    restored->prepareToPlay (48000.0, 512);
    load (*restored, saved);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    // The tests check the engine's polyphony and MPE only after this block has run, since the
    // engine picks up restored settings from the next block.
    restored->processBlock (buffer, midi);
    return restored;
}

std::string documentWith (const std::string& rootAndChildren)
{
    // The declaration and root are joined by a space, not a line break, matching the one-line text
    // that saving produces.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> " + rootAndChildren;
}

// The fixture supplies the processor under test and helpers such as plain, allValues,
// randomiseParameters and stateBlockAround.
class State : public ProcessorTest
{
};

TEST_F (State, FreshBlockHasTheDocumentedLayout)
{
    const auto block = save (*processor);
    const auto* bytes = static_cast<const juce::uint8*> (block.getData());
    const auto size = block.getSize();

    // More than 9 bytes means the header, at least one byte of text and the terminator are all
    // present.
    ASSERT_GT (size, 9u);
    EXPECT_EQ (std::vector<int> (bytes, bytes + 4), (std::vector<int> { 0x56, 0x43, 0x32, 0x21 })) << "VC2!";
    // The length field counts only the text, which is the block size less the 8-byte header and
    // the trailing zero.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) (size - 9));
    EXPECT_EQ (bytes[size - 1], 0);

    const std::string text (reinterpret_cast<const char*> (bytes + 8), size - 9);
    EXPECT_EQ (text.find ('\n'), std::string::npos) << "one line";
    // rfind with a start position of 0 is a starts-with test: the text must open with the
    // declaration followed directly by the PARAMS root.
    EXPECT_EQ (text.rfind ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMS", 0), 0u) << text.substr (0, 60);

    const auto xml = juce::parseXML (juce::String (text));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PARAMS");
    EXPECT_EQ (xml->getStringAttribute ("program"), "0");
    // A fresh instance has every parameter at its default, so exactly the first-release parameters
    // are written.
    EXPECT_EQ (xml->getNumChildElements(), vl::numFirstReleaseParameters) << "later parameters at their defaults are left out";
    for (const auto* child : xml->getChildIterator())
    {
        EXPECT_EQ (child->getTagName(), "PARAM");
        const auto id = child->getStringAttribute ("id");
        ASSERT_GE (vl::parameterIndex (id.toRawUTF8()), 0) << id;
        // Exact float equality requires the saved text to round-trip each value to the same float.
        EXPECT_EQ (child->getStringAttribute ("value").getFloatValue(), plain (id.toRawUTF8())) << "reads back to the same float: " << id;
    }
}

TEST_F (State, FreshBlockMatchesTheGoldenBytes)
{
    // VORL_REGENERATE_GOLDEN=1 rewrites the reference when a change of format is intended.
    const auto golden = juce::File (VORL_TEST_DATA_DIR).getChildFile ("fresh-state.bin");
    const auto block = save (*processor);
    // When the variable is set, the reference file is rewritten before the comparison, so that run
    // compares equal by construction.
    if (std::getenv ("VORL_REGENERATE_GOLDEN") != nullptr)
    {
        ASSERT_TRUE (golden.replaceWithData (block.getData(), block.getSize()));
    }

    juce::MemoryBlock expected;
    ASSERT_TRUE (golden.loadFileAsData (expected)) << golden.getFullPathName();
    EXPECT_EQ (block, expected) << "saved state bytes changed; hosts and saved songs depend on them";
}

TEST_F (State, SaveLoadSaveGivesIdenticalBytes)
{
    for (unsigned seed = 1; seed <= 20; ++seed)
    {
        // Randomising again after choosing a program makes the saved values differ from that
        // program's preset, so both the program number and the values are tested.
        randomiseParameters (seed);
        processor->setCurrentProgram ((int) seed % 26);
        randomiseParameters (seed + 100);
        processor->setPolyphony (vl::polyphonyChoices[seed % vl::polyphonyChoices.size()]);
        const auto first = save (*processor);

        VorlProcessor other;
        load (other, first);
        const auto second = save (other);
        EXPECT_EQ (first, second) << "seed " << seed;
        EXPECT_EQ (other.polyphony(), processor->polyphony()) << "seed " << seed;

        // Loading a block over the instance that produced it must also give the same bytes back.
        load (*processor, second);
        EXPECT_EQ (save (*processor), first) << "seed " << seed << ", loaded over itself";
    }
}

TEST_F (State, RoundTripRestoresEveryValueAndTheProgram)
{
    processor->setCurrentProgram (7);
    randomiseParameters (42);
    const auto values = allValues();
    const auto block = save (*processor);

    VorlProcessor other;
    load (other, block);
    EXPECT_EQ (other.getCurrentProgram(), 7);
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ (other.parameters.getRawParameterValue (vl::parameterSpecs[i].id)->load(), values[i]) << vl::parameterSpecs[i].id;
}

TEST_F (State, PolyphonyComesFromTheStateAndSixteenWhenItSaysNothingUsable)
{
    // 48 differs from the default of 16, so the voices attribute has to appear in the text.
    processor->setPolyphony (48);
    const auto saved = save (*processor);
    EXPECT_TRUE (stateText (saved).contains ("voices=\"48\""));

    auto reopened = reopen (saved);
    auto& restored = *reopened;
    EXPECT_EQ (restored.polyphony(), 48);
    EXPECT_EQ (restored.engine.polyphony(), 48) << "the engine plays it from the next block";

    // Whatever the instance had before, a state restores its own count.
    const std::pair<const char*, int> cases[] = {
        { "", 16 }, { "voices=\"8\"", 8 }, { "voices=\"64\"", 64 }, { "voices=\"20\"", 16 },
        { "voices=\"-16\"", 16 }, { "voices=\"0x20\"", 16 }, { "voices=\"48 \"", 16 }, { "voices=\"99999999999\"", 16 },
    };
    for (const auto& [attribute, expected] : cases)
    {
        // Setting 32 before each load shows that a state without a usable count really resets to
        // 16 rather than keeping the old value. Only 8 and 64 are taken as written; 20, a negative
        // or hex number, a trailing space, or an overflowing number all give 16.
        restored.setPolyphony (32);
        load (restored, stateBlockAround (documentWith ("<PARAMS program=\"0\" " + std::string (attribute) + "/>")));
        EXPECT_EQ (restored.polyphony(), expected) << attribute;
        // The voices attribute is written back exactly when the restored count is not the default
        // 16.
        EXPECT_EQ (stateText (save (restored)).contains ("voices"), expected != 16) << attribute << ": written back only when not 16";
    }
}

TEST_F (State, ASongWithATuningReloadsWithItAndABrokenOnePlaysEqualTemperament)
{
    // A just major scale with "&", "<" and line breaks in its text, on a mapping that puts A at 432 Hz.
    const vl::TuningFiles justAt432 { "! just.scl\nJust major <5-limit> & friends\r\n 7\n9/8\n5/4\n4/3\n3/2\n5/3\n15/8\n2/1\n",
                                      "0\n0\n127\n60\n69\n432.0\n0\n" };
    std::string problem;
    // The scale's text contains "&", "<" and line breaks, which must survive escaping into XML
    // attributes and come back unchanged.
    ASSERT_TRUE (processor->setTuning (justAt432, problem)) << problem;
    const auto saved = save (*processor);

    auto reopened = reopen (saved);
    auto& restored = *reopened;
    EXPECT_TRUE (restored.tuning() == justAt432);
    // Key 69 is one period and two degrees above key 60 (5/2) and sounds 432 Hz: key 62 (5/4)
    // sounds 216 Hz, 2.33 semitones below where equal temperament puts it.
    EXPECT_NEAR (restored.engine.keyTuning.semitoneOffsets[62], 12.0 * std::log2 (216.0 / 440.0) + 7.0, 1.0e-4);
    EXPECT_EQ (save (restored), saved) << "save, load, save gives the same bytes";

    // A state whose tuning does not make one, or that names none, plays equal temperament.
    for (const auto* element : { "<TUNING scale=\"broken\"/>", "" })
    {
        // The just tuning is set before each load, so equal temperament afterwards proves the load
        // replaced it.
        ASSERT_TRUE (restored.setTuning (justAt432, problem));
        load (restored, stateBlockAround (documentWith (std::string ("<PARAMS program=\"0\">") + element + "</PARAMS>")));
        EXPECT_TRUE (restored.tuning().isEqualTemperament()) << element;
        EXPECT_FALSE (stateText (save (restored)).contains ("TUNING")) << element;
    }
}

TEST_F (State, MpeFromTheEditorOrAControllerSurvivesSaveAndLoadAndIsWrittenOnlyWhileOn)
{
    // A fresh instance has MPE off, and then no mpe attribute appears at all.
    EXPECT_FALSE (stateText (save (*processor)).contains ("mpe"));

    // An MPE controller's configuration message on channel 16: an upper zone of seven members; then
    // a bend range of 24 semitones on one of them.
    run ({ { 0, 0xBF, 101, 0 }, { 0, 0xBF, 100, 6 }, { 0, 0xBF, 6, 7 },
           { 1, 0xBE, 101, 0 }, { 1, 0xBE, 100, 0 }, { 1, 0xBE, 6, 24 } });
    const vl::MpeZones upperSeven { 0, 7, 24 };
    EXPECT_TRUE (processor->mpe() == upperSeven);
    const auto saved = save (*processor);
    // The zone and bend range set by the messages above are written as two adjacent attributes.
    EXPECT_TRUE (stateText (saved).contains ("mpeUpper=\"7\" mpeBendRange=\"24\"")) << stateText (saved);

    auto reopened = reopen (saved);
    auto& restored = *reopened;
    EXPECT_TRUE (restored.mpe() == upperSeven);
    EXPECT_TRUE (restored.engine.mpe() == upperSeven) << "the engine plays it from the next block";
    EXPECT_EQ (save (restored), saved);

    // Switched off, it leaves no trace; attributes that are not usable restore it off.
    restored.setMpe ({});
    EXPECT_FALSE (stateText (save (restored)).contains ("mpe"));
    // Only a lower zone of 15 restores MPE on. Counts of 16, -1 or 0, two zones of 10 together, a
    // bend range of 97, a leading space, or a bend range with no zone all restore it off.
    const std::pair<const char*, bool> cases[] = {
        { "mpeLower=\"15\"", true },   { "mpeLower=\"16\"", false },    { "mpeLower=\"-1\"", false },
        { "mpeLower=\"0\"", false },   { "mpeLower=\"10\" mpeUpper=\"10\"", false }, { "mpeLower=\"3\" mpeBendRange=\"97\"", false },
        { "mpeLower=\" 3\"", false },  { "mpeBendRange=\"24\"", false },
    };
    for (const auto& [attributes, on] : cases)
    {
        // MPE is switched on before each load, so an off result must come from the load itself.
        restored.setMpe (vl::MpeZones::standard());
        load (restored, stateBlockAround (documentWith ("<PARAMS program=\"0\" " + std::string (attributes) + "/>")));
        EXPECT_EQ (restored.mpe().isOn(), on) << attributes;
    }
}

TEST_F (State, UnusableBlocksChangeNothing)
{
    // A non-default program and values make any accidental reset visible in the saved bytes.
    processor->setCurrentProgram (3);
    randomiseParameters (9);
    const auto before = save (*processor);
    const std::string validDoc = documentWith ("<PARAMS program=\"9\"><PARAM id=\"bell\" value=\"0.1\"/></PARAMS>");

    std::vector<std::pair<const char*, juce::MemoryBlock>> cases;
    // Prefixes of 0 to 8 bytes hold at most the header and none of the text.
    for (size_t n = 0; n <= 8; ++n)
        cases.emplace_back ("short block", juce::MemoryBlock (stateBlockAround (validDoc).getData(), n));
    auto wrongMagic = stateBlockAround (validDoc);
    static_cast<char*> (wrongMagic.getData())[0] = 'W';
    cases.emplace_back ("wrong magic", wrongMagic);
    // stateBlockAround's second argument overrides the length field, here with 0 and then -1.
    cases.emplace_back ("zero length", stateBlockAround (validDoc, 0));
    cases.emplace_back ("negative length", stateBlockAround (validDoc, -1));
    cases.emplace_back ("empty text", stateBlockAround (""));
    cases.emplace_back ("not XML", stateBlockAround ("this is not xml at all"));
    cases.emplace_back ("unclosed XML", stateBlockAround (documentWith ("<PARAMS program=\"1\"><PARAM id=\"bell\" value=\"0.1\"/>")));

    for (const auto& [what, block] : cases)
    {
        load (*processor, block);
        EXPECT_EQ (save (*processor), before) << what;
    }
    // A null pointer with a nonzero size must also be ignored.
    processor->setStateInformation (nullptr, 100);
    EXPECT_EQ (save (*processor), before) << "null data";
}

TEST_F (State, PartialAndOddDocumentsRestoreWhatTheyCan)
{
    struct Case
    {
        const char* what;
        std::string doc;
        int program;
        std::vector<std::pair<const char*, float>> expected;
    };
    const std::vector<Case> cases = {
        { "program without preset", "<PARAMS program=\"7\"><PARAM id=\"bell\" value=\"0.1\"/></PARAMS>", 7, { { "bell", 0.1f }, { "wow", 0.6f } } },
        { "no program attribute", "<PARAMS><PARAM id=\"bark\" value=\"0.2\"/></PARAMS>", 0, { { "bark", 0.2f } } },
        { "out-of-range value clamps", "<PARAMS program=\"1\"><PARAM id=\"revDecay\" value=\"50\"/></PARAMS>", 1, { { "revDecay", 12.0f } } },
        { "fractional bend snaps", "<PARAMS><PARAM id=\"bendRange\" value=\"2.6\"/></PARAMS>", 0, { { "bendRange", 3.0f } } },
        { "NaN value takes the default", "<PARAMS><PARAM id=\"bell\" value=\"nan\"/></PARAMS>", 0, { { "bell", 0.45f } } },
        { "program 99 clamps", "<PARAMS program=\"99\"/>", 25, {} },
        { "program -5 clamps", "<PARAMS program=\"-5\"/>", 0, {} },
        { "program text reads its digits", "<PARAMS program=\"12abc\"/>", 12, {} },
        { "unknown ids are kept", "<PARAMS><PARAM id=\"future\" value=\"3\"/></PARAMS>", 0, {} },
        // Numbers the framework's own reader would overflow on.
        { "huge exponent", "<PARAMS><PARAM id=\"bell\" value=\"1e99999999999\"/></PARAMS>", 0, { { "bell", 1.0f } } },
        { "tiny exponent", "<PARAMS><PARAM id=\"bell\" value=\"7e-99999999999\"/></PARAMS>", 0, { { "bell", 0.0f } } },
        { "huge program", "<PARAMS program=\"99999999999999999999\"/>", 25, {} },
        { "not a number", "<PARAMS><PARAM id=\"bark\" value=\"loud\"/></PARAMS>", 0, { { "bark", 0.0f } } },
    };

    for (const auto& c : cases)
    {
        // Each case starts from a fresh instance set to program 7, so values the document does not
        // name keep that program's values, such as wow 0.6.
        freshProcessor();
        processor->setCurrentProgram (7); // wow 0.6 among others
        load (*processor, stateBlockAround (documentWith (c.doc)));
        EXPECT_EQ (processor->getCurrentProgram(), c.program) << c.what;
        for (const auto& [id, value] : c.expected)
            EXPECT_NEAR (plain (id), value, 1.0e-6f) << c.what << ": " << id;
        // Whatever the document holds, no parameter may be left at NaN.
        for (const auto& spec : vl::parameterSpecs)
            EXPECT_FALSE (std::isnan (plain (spec.id))) << c.what;
    }
}

TEST_F (State, LengthBeyondTheBlockIsCutToTheBytesPresent)
{
    // The length field claims 100000 bytes; the reader uses only the bytes actually present and
    // still restores the document.
    load (*processor, stateBlockAround (documentWith ("<PARAMS program=\"4\"><PARAM id=\"bell\" value=\"0.125\"/></PARAMS>"), 100000));
    EXPECT_EQ (processor->getCurrentProgram(), 4);
    EXPECT_EQ (plain ("bell"), 0.125f);
}

TEST_F (State, DocumentNamingOnlyBellChangesOnlyBellAndSavesAllValues)
{
    randomiseParameters (5);
    auto before = allValues();
    load (*processor, stateBlockAround (documentWith ("<PARAMS program=\"2\"><PARAM id=\"bell\" value=\"0.75\"/></PARAMS>")));
    // Only bell is named, so the other first-release parameters keep their randomised values.
    // Later parameters go to their defaults, because a document without them is read as older than
    // they are.
    before[0] = 0.75f;
    for (int i = vl::numFirstReleaseParameters; i < vl::numParameters; ++i)
        before[(size_t) i] = vl::parameterSpecs[(size_t) i].defaultValue; // newer than any document without them
    EXPECT_EQ (allValues(), before);

    // fromUTF8 without a length reads up to the block's trailing zero byte.
    const auto xml = juce::parseXML (juce::String::fromUTF8 (static_cast<const char*> (save (*processor).getData()) + 8));
    ASSERT_NE (xml, nullptr);
    // Every first-release parameter is written with a value, and the later ones, now at their
    // defaults, are left out.
    EXPECT_EQ (xml->getNumChildElements(), vl::numFirstReleaseParameters);
    for (const auto* child : xml->getChildIterator())
        EXPECT_TRUE (child->hasAttribute ("value")) << child->getStringAttribute ("id");

    VorlProcessor other;
    load (other, save (*processor));
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ (other.parameters.getRawParameterValue (vl::parameterSpecs[i].id)->load(), before[i]) << vl::parameterSpecs[i].id;
}

TEST_F (State, SyncSwitchesAreSavedOnlyWhenOnAndASongWithoutThemRestoresThemOff)
{
    // The state a fresh instance saved before the sync switches existed, byte for byte the one it
    // saves now.
    juce::MemoryBlock song;
    // The golden file serves as a song saved before the sync switches existed.
    ASSERT_TRUE (juce::File (VORL_TEST_DATA_DIR).getChildFile ("fresh-state.bin").loadFileAsData (song));
    setParameter ("tremSync", 1.0f);
    setParameter ("phSync", 1.0f);
    setParameter ("bell", 0.9f);
    // A switch that is on is written with the value text "1.0".
    EXPECT_TRUE (stateText (save (*processor)).contains ("id=\"tremSync\" value=\"1.0\""));

    load (*processor, song);
    // The song has no sync entries, so loading it turns both switches off rather than leaving them
    // on.
    EXPECT_EQ (plain ("tremSync"), 0.0f);
    EXPECT_EQ (plain ("phSync"), 0.0f);
    EXPECT_EQ (plain ("bell"), 0.45f) << "the song's own values still restore";
    // With its values restored, the instance saves the song's bytes exactly.
    EXPECT_EQ (save (*processor), song);

    setParameter ("phSync", 1.0f);
    VorlProcessor other;
    load (other, save (*processor));
    EXPECT_EQ (other.parameters.getRawParameterValue ("phSync")->load(), 1.0f);
    EXPECT_EQ (other.parameters.getRawParameterValue ("tremSync")->load(), 0.0f);
    // A switch that is off is left out of the saved text, while the one that is on is kept.
    EXPECT_FALSE (stateText (save (other)).contains ("tremSync"));
}

TEST_F (State, UnknownRootNameIsKeptAndWrittenBack)
{
    // A root named something other than PARAMS is still read, and its name is kept for saving.
    load (*processor, stateBlockAround (documentWith ("<OTHER program=\"3\"><PARAM id=\"bell\" value=\"0.5\"/></OTHER>")));
    EXPECT_EQ (plain ("bell"), 0.5f);
    // Building a std::string from the pointer reads up to the block's trailing zero byte.
    const std::string text (static_cast<const char*> (save (*processor).getData()) + 8);
    EXPECT_NE (text.find ("<OTHER program=\"3\""), std::string::npos) << text.substr (0, 80);
}

TEST_F (State, TextCutInsideAMultiByteCharacterIsNeverReadPast)
{
    // "é" is two bytes; the length field ends the text on its first byte.
    const std::string doc = documentWith ("<PARAMS name=\"caf\xc3\xa9\"/>");
    // The cut keeps the lead byte of the two-byte character and drops its continuation, leaving
    // incomplete UTF-8 at the end of the text.
    const auto cut = doc.find ("\xc3") + 1;
    auto block = stateBlockAround (doc.substr (0, cut));
    load (*processor, block);
    // Program 0 shows the instance kept its state instead of reading whatever lies past the cut.
    EXPECT_EQ (processor->getCurrentProgram(), 0);
}

TEST_F (State, RandomAndMutatedBlocksNeverHarm)
{
    // A fixed seed makes every round reproducible.
    std::mt19937 rng (1234);
    processor->setCurrentProgram (11);
    randomiseParameters (77);
    const auto valid = save (*processor);

    for (int round = 0; round < 3000; ++round)
    {
        juce::MemoryBlock block;
        // One round in three is pure noise of up to 63 bytes. The others change 1 to 8 bytes of a
        // valid block, and one in four of those is then truncated.
        if (round % 3 == 0)
        {
            block.setSize (rng() % 64);
            for (size_t i = 0; i < block.getSize(); ++i)
                static_cast<juce::uint8*> (block.getData())[i] = (juce::uint8) rng();
        }
        else
        {
            block = valid;
            auto* bytes = static_cast<juce::uint8*> (block.getData());
            for (int flips = 1 + (int) (rng() % 8); flips > 0; --flips)
                bytes[rng() % block.getSize()] = (juce::uint8) rng();
            if (rng() % 4 == 0)
                block.setSize (rng() % block.getSize());
        }

        const auto before = save (*processor);
        // parseStateBlock decides independently whether the block is usable. Only unusable blocks
        // must leave the bytes unchanged; usable ones may change state but must still keep every
        // value in range.
        const bool usable = vl::parseStateBlock (block.getData(), (int) block.getSize()) != nullptr;
        load (*processor, block);

        if (! usable)
        {
            ASSERT_EQ (save (*processor), before) << "round " << round;
        }
        for (const auto& spec : vl::parameterSpecs)
        {
            const float v = plain (spec.id);
            ASSERT_TRUE (v >= spec.min && v <= spec.max) << spec.id << " = " << v << ", round " << round;
        }
        ASSERT_GE (processor->getCurrentProgram(), 0);
        ASSERT_LT (processor->getCurrentProgram(), 26);
        // Every 50th round, after a usable block, the valid state is reloaded so that mutations do
        // not pile up.
        if (usable && round % 50 == 0)
            load (*processor, valid); // back to a known state now and then
    }
}

} // namespace

namespace
{

// isSimpleXmlDocument must accept a declaration, comments and quoted attributes, and reject
// nameless or unspaced attributes, text content, mismatched or unclosed tags, a second root, and
// empty input.
TEST (StateText, OnlySimpleWellFormedDocumentsReachTheParser)
{
    const std::pair<std::string, bool> cases[] = {
        { "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMS program=\"0\"><PARAM id=\"bell\" value=\"0.45\"/></PARAMS>", true },
        { "<PARAMS/>", true },
        { "<!-- saved by hand -->\n<PARAMS a='1' b=\"x &amp; y\">\n  <PARAM id=\"bell\"/>\n</PARAMS>\n", true },
        { "<PARAMS><PARAM\"0.4\"/></PARAMS>", false },            // an attribute without a name
        { "<PARAMS><PARAM id=\"a\"/><?xml version=\"1.0\"?></PARAMS>", false }, // a declaration inside
        { "<PARAMS>text</PARAMS>", false },
        { "<PARAMS></OTHER>", false },
        { "<PARAMS id=\"unclosed/>", false },
        { "<PARAMS id=\"a\"b=\"c\"/>", false },                 // attributes must be spaced
        { "<PARAMS/><PARAMS/>", false },                         // one root
        { "<PARAMS><!-- unterminated </PARAMS>", false },
        { std::string (40, '<'), false },
        { "", false },
    };
    for (const auto& [text, simple] : cases)
        EXPECT_EQ (vl::isSimpleXmlDocument (text), simple) << text;

    // Nesting is limited, so no input can recurse deeply.
    std::string deep;
    // Forty nested elements go past the nesting limit, so the document must be rejected before any
    // deep recursion happens.
    for (int i = 0; i < 40; ++i)
        deep += "<a>";
    for (int i = 0; i < 40; ++i)
        deep += "</a>";
    EXPECT_FALSE (vl::isSimpleXmlDocument (deep));
}

TEST (StateText, OnlyWellFormedUtf8IsRead)
{
    const std::pair<std::string, bool> cases[] = {
        { "abc", true },
        { "caf\xc3\xa9", true },      // two-byte character
        { "x\xe2\x82\xac", true },   // euro sign
        { "\xf0\x9f\x8e\xb9", true },  // four bytes
        { "", true },
        { "caf\xc3", false },          // cut after the lead byte
        { "x\xe2\x82", false },       // three-byte character cut after two
        { "\xff", false },             // no such lead byte
        { "ab\xff" "c", false },
        { "a\x80" "b", false },        // a stray continuation byte
        { "\xc3" "a", false },         // a lead byte without its continuation
    };
    // PrintToString shows the raw bytes of a failing case, which may not be printable as UTF-8.
    for (const auto& [text, valid] : cases)
        EXPECT_EQ (vl::isValidUtf8 (text), valid) << testing::PrintToString (text);
}

} // namespace
