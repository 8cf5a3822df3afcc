// Scala tunings: scales and keyboard mappings read from their text, and the key table they make.
// Expected pitches are worked out by hand from the ratios and cents in the comments.
#include "tuning/KeyTuning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{

vl::Scale scaleFrom (const std::string& text)
{
    std::string error;
    const auto scale = vl::parseScale (text, error);
    EXPECT_TRUE (scale.has_value()) << error << "\n" << text;
    return scale.value_or (vl::Scale {});
}

vl::KeyboardMapping mappingFrom (const std::string& text)
{
    std::string error;
    const auto mapping = vl::parseKeyboardMapping (text, error);
    EXPECT_TRUE (mapping.has_value()) << error << "\n" << text;
    return mapping.value_or (vl::KeyboardMapping {});
}

vl::KeyTuning tuningOf (const vl::Scale& scale, const vl::KeyboardMapping& mapping)
{
    std::string error;
    const auto tuning = vl::buildKeyTuning (scale, mapping, error);
    EXPECT_TRUE (tuning.has_value()) << error;
    return tuning.value_or (vl::KeyTuning {});
}

// The pitch a key plays, in semitones on equal temperament's scale of key numbers.
double pitchOf (const vl::KeyTuning& tuning, int key)
{
    return key + (double) tuning.semitoneOffsets[(size_t) key];
}

const std::string twelveToneInCents = "12-tone equal temperament\n12\n"
                                      "100.0\n200.0\n300.0\n400.0\n500.0\n600.0\n"
                                      "700.0\n800.0\n900.0\n1000.0\n1100.0\n1200.0\n";

const std::string justMajor = "Just major\n 7\n9/8\n5/4\n4/3\n3/2\n5/3\n15/8\n2/1\n";

// ---------------------------------------------------------------------------------------------
// Scales

TEST (ScalaScale, ReadsCentsAndRatiosPastCommentsBlankLinesAndTrailingWords)
{
    // A byte-order mark, CRLF line ends, comments before and among the pitches, leading white
    // space, words after the values, a blank line and whole-number and ratio pitches.
    const std::string text = "\xEF\xBB\xBF! pentatonic.scl\r\n!\r\n  A five-note scale  \r\n 5\r\n! first the steps\r\n"
                             "150.0 a wide semitone\r\n\t-3.5\r\n! the fifth\r\n3/2 just\r\n\r\n900.\r\n2  octave\r\n";
    const auto scale = scaleFrom (text);
    EXPECT_EQ (scale.description, "A five-note scale");

    // 3/2: 1200 log2 1.5 = 701.955 cents; 2 (that is 2/1): 1200 cents exactly.
    const double expected[] = { 150.0, -3.5, 701.9550008653874, 900.0, 1200.0 };
    ASSERT_EQ (scale.size(), 5);
    for (int degree = 1; degree <= 5; ++degree)
        EXPECT_NEAR (scale.centsOfDegree (degree), expected[degree - 1], 1.0e-9) << "degree " << degree;
    EXPECT_EQ (scale.centsOfDegree (0), 0.0);
    EXPECT_EQ (scale.periodCents(), 1200.0);

    EXPECT_EQ (scaleFrom ("\n1\n2/1\n").description, "") << "the description line may be empty";
}

TEST (ScalaScale, RefusesMalformedScalesSayingWhy)
{
    struct Case
    {
        std::string text;
        const char* reasonContains;
    };
    const Case cases[] = {
        { "", "no note count" },
        { "Only a description\n", "no note count" },
        { "Blank count\n\n100.0\n", "no note count" },
        { "Count in words\ntwelve\n100.0\n", "line 2: the note count is not a whole number: 'twelve'" },
        { "No notes\n0\n", "at least one note" },
        { "Too many\n5000\n100.0\n", "at most 1024 notes" },
        { "Says 3\n3\n100.0\n2/1\n", "the scale says 3 notes but lists 2" },
        { "Says 2\n2\n100.0\n200.0\n2/1\n", "the scale says 2 notes but lists 3" },
        // Comment lines count towards the line numbers an editor shows.
        { "! neg.scl\nNegative\n2\n! below\n-5/4\n2/1\n", "line 5: a ratio must be positive" },
        { "Zero\n1\n0\n", "line 3: a ratio must be positive" },
        { "Negative denominator\n1\n5/-4\n", "line 3: a ratio's denominator must be positive" },
        { "Divides by zero\n1\n5/0\n", "line 3: a ratio cannot divide by zero" },
        { "Garbage\n2\nabc\n2/1\n", "line 3: not a number: 'abc'" },
        { "Half a ratio\n1\n3/\n", "not a number: '3/'" },
        { "Glued words\n1\n100.0cents\n", "line 3: not a finite number of cents: '100.0cents'" },
        { "Exponent\n1\n1.2e3\n", "not a finite number of cents" },
        { "Beyond a double\n1\n" + std::string (400, '9') + ".0\n", "not a finite number of cents" },
    };
    for (const auto& c : cases)
    {
        std::string error;
        EXPECT_FALSE (vl::parseScale (c.text, error).has_value()) << c.text;
        EXPECT_NE (error.find (c.reasonContains), std::string::npos) << c.text << "\ngave: " << error;
    }
}

// ---------------------------------------------------------------------------------------------
// Keyboard mappings

TEST (ScalaKeyboardMapping, ReadsEveryFieldAndTheSilentKeys)
{
    const auto mapping = mappingFrom ("! white.kbm\r\n! size\r\n12\r\n21\r\n108\r\n60\r\n69\r\n432.5 Hz\r\n7\r\n"
                                      "! the entries\r\n0\r\nx\r\n1\r\nX\r\n2\r\n3\r\n"
                                      "x\r\n4\r\nx\r\n5\r\nx\r\n6\r\n\r\n");
    EXPECT_EQ (mapping.firstKey, 21);
    EXPECT_EQ (mapping.lastKey, 108);
    EXPECT_EQ (mapping.middleKey, 60);
    EXPECT_EQ (mapping.referenceKey, 69);
    EXPECT_EQ (mapping.referenceFrequency, 432.5);
    EXPECT_EQ (mapping.octaveDegree, 7);
    constexpr int x = vl::KeyboardMapping::unmapped;
    EXPECT_EQ (mapping.degrees, (std::vector<int> { 0, x, 1, x, 2, 3, x, 4, x, 5, x, 6 }));

    // Entries left out at the end of the pattern are silent keys.
    EXPECT_EQ (mappingFrom ("5\n0\n127\n60\n69\n440.0\n12\n0\nx\n2\n").degrees, (std::vector<int> { 0, x, 2, x, x }));

    const auto linear = mappingFrom ("0\n0\n127\n60\n69\n440\n0\n");
    EXPECT_TRUE (linear.isLinear());
    EXPECT_EQ (linear.referenceFrequency, 440.0);
}

TEST (ScalaKeyboardMapping, RefusesMalformedMappingsSayingWhy)
{
    struct Case
    {
        const char* text;
        const char* reasonContains;
    };
    const Case cases[] = {
        { "", "no map size" },
        { "0\n0\n127\n60\n69\n", "no reference frequency" },
        { "-1\n0\n127\n60\n69\n440.0\n0\n", "line 1: the map size must be a whole number" },
        { "0\n0\n128\n60\n69\n440.0\n0\n", "line 3: the last key must be a whole number from 0 to 127, not '128'" },
        { "0\n0\n127\n-1\n69\n440.0\n0\n", "the middle key must be" },
        { "0\n0\n127\n60\nA4\n440.0\n0\n", "the reference key must be" },
        { "0\n0\n127\n60\n69\n0.0\n0\n", "line 6: the reference frequency must be a positive number of hertz" },
        { "0\n0\n127\n60\n69\n-440\n0\n", "the reference frequency must be a positive" },
        { "0\n0\n127\n60\n69\n440Hz\n0\n", "the reference frequency must be a positive" },
        { "0\n100\n20\n60\n69\n440.0\n0\n", "the first key (100) is above the last key (20)" },
        { "0\n0\n127\n60\n69\n440.0\n0\n5\n", "the mapping says 0 entries but lists 1" },
        { "2\n0\n127\n60\n69\n440.0\n2\n0\ny\n", "line 9: a mapping entry must be a scale degree or 'x', not 'y'" },
        { "2\n0\n127\n60\n69\n440.0\n2\n0\n-1\n", "a mapping entry must be" },
    };
    for (const auto& c : cases)
    {
        std::string error;
        EXPECT_FALSE (vl::parseKeyboardMapping (c.text, error).has_value()) << c.text;
        EXPECT_NE (error.find (c.reasonContains), std::string::npos) << c.text << "\ngave: " << error;
    }
}

// ---------------------------------------------------------------------------------------------
// The key table

TEST (KeyTuning, TwelveToneEqualScalesOnTheDefaultMappingChangeNoKey)
{
    // Exactly zero, not merely close: the engine adds the offset to the key number, and a zero
    // keeps every key's sound bit for bit as it was.
    const auto equal = vl::equalTemperament();
    for (int key = 0; key < vl::KeyTuning::numKeys; ++key)
    {
        EXPECT_EQ (equal.semitoneOffsets[(size_t) key], 0.0f) << key;
        EXPECT_FALSE (equal.unmapped[(size_t) key]) << key;
    }

    const std::string inRatios = "12-TET with a 2/1 octave\n12\n"
                                 "100.0\n200.0\n300.0\n400.0\n500.0\n600.0\n700.0\n800.0\n900.0\n1000.0\n1100.0\n2/1\n";
    for (const auto& text : { twelveToneInCents, inRatios })
    {
        const auto tuning = tuningOf (scaleFrom (text), vl::KeyboardMapping {});
        for (int key = 0; key < vl::KeyTuning::numKeys; ++key)
        {
            EXPECT_EQ (tuning.semitoneOffsets[(size_t) key], 0.0f) << text << "key " << key;
            EXPECT_FALSE (tuning.unmapped[(size_t) key]) << text << "key " << key;
        }
    }
    EXPECT_DOUBLE_EQ (vl::equalTemperament().frequency (69), 440.0);
    EXPECT_NEAR (vl::equalTemperament().frequency (60), 261.6255653, 1.0e-7);
}

TEST (KeyTuning, NineteenToneEqualTemperamentRepeatsEveryNineteenKeys)
{
    std::string text = "19-tone equal temperament\n19\n";
    for (int step = 1; step < 19; ++step)
        text += std::to_string (1200.0 * step / 19.0) + "\n";
    text += "2/1\n";
    const auto tuning = tuningOf (scaleFrom (text), vl::KeyboardMapping {});

    // Key 60 + 19 is one octave (12 semitones) above key 60, and so on across the keyboard.
    for (int key : { 0, 41, 60, 108 })
        EXPECT_NEAR (pitchOf (tuning, key + 19) - pitchOf (tuning, key), 12.0, 1.0e-4) << key;

    // One step is 1200 / 19 = 63.158 cents. Key 69, nine steps above key 60, sounds 440 Hz, so key
    // 60 lies 9 x 63.158 = 568.42 cents below A4, against 900 in equal temperament: 3.3158
    // semitones higher.
    EXPECT_NEAR (tuning.semitoneOffsets[69], 0.0f, 1.0e-6f);
    EXPECT_NEAR (pitchOf (tuning, 61) - pitchOf (tuning, 60), 0.63157895, 1.0e-5);
    EXPECT_NEAR (tuning.semitoneOffsets[60], 3.3157895f, 1.0e-5f);
}

TEST (KeyTuning, JustMajorScaleOnTheLinearMappingPlaysItsRatios)
{
    // Seven degrees a period on consecutive keys from key 60. Key 69 is one period and two degrees
    // up (2 x 5/4 = 5/2 above key 60) and sounds 440 Hz, so key 60 sounds 440 / 2.5 = 176 Hz.
    const auto tuning = tuningOf (scaleFrom (justMajor), vl::KeyboardMapping {});
    const std::pair<int, double> frequencies[] = {
        { 53, 88.0 },           // a period below key 60
        { 59, 165.0 },          // degree 6 of the period below: 176 x 15/8 / 2
        { 60, 176.0 },          { 61, 198.0 },  // 9/8
        { 62, 220.0 },                          // 5/4
        { 63, 234.66666666667 },                // 4/3
        { 64, 264.0 },          { 65, 293.33333333333 }, // 3/2, 5/3
        { 66, 330.0 },          { 67, 352.0 },  // 15/8, 2/1
        { 69, 440.0 },          { 74, 704.0 },  // the reference; two periods up
    };
    for (const auto& [key, hz] : frequencies)
        EXPECT_NEAR (tuning.frequency (key), hz, hz * 1.0e-6) << "key " << key;
}

TEST (KeyTuning, SevenKeyMappingLeavesItsXKeysSilentAndKeysOutsideItsRange)
{
    // Entries 0 1 2 x 4 5 x from key 60, repeating every 7 keys one period (degree 7, 2/1) higher,
    // over keys 21 to 108. Key 69 is entry 2 of the next repeat: 2 x 5/4 above key 60, so again
    // key 60 sounds 176 Hz.
    const auto mapping = mappingFrom ("7\n21\n108\n60\n69\n440.0\n7\n0\n1\n2\nx\n4\n5\nx\n");
    const auto tuning = tuningOf (scaleFrom (justMajor), mapping);

    const std::pair<int, double> frequencies[] = {
        { 58, 146.66666666667 }, // entry 5 of the repeat below: 176 x 5/3 / 2
        { 60, 176.0 },  { 61, 198.0 },  { 62, 220.0 },
        { 64, 264.0 },  { 65, 293.33333333333 }, // degrees 4 and 5: 3/2 and 5/3
        { 67, 352.0 },  { 69, 440.0 },
        { 22, 4.125 },  // 38 keys down: entry 4, six repeats down: 176 x 3/2 / 64
        { 107, 18773.333333333 }, // 47 keys up: entry 5, six repeats up: 176 x 5/3 x 64
    };
    for (const auto& [key, hz] : frequencies)
    {
        EXPECT_FALSE (tuning.unmapped[(size_t) key]) << "key " << key;
        EXPECT_NEAR (tuning.frequency (key), hz, hz * 1.0e-6) << "key " << key;
    }

    // The x entries (3 and 6 of each repeat), and keys 20 and 109, which would play degrees 2 and
    // 0 but lie outside 21..108.
    for (int key : { 0, 20, 21, 59, 63, 66, 70, 73, 108, 109, 127 })
        EXPECT_TRUE (tuning.unmapped[(size_t) key]) << "key " << key;
}

TEST (KeyTuning, EachRepeatOfAMappingRisesByItsOctaveDegree)
{
    // Four keys a repeat over the just scale's first four degrees, each repeat rising by degree 4
    // (3/2) rather than the octave, with key 60 at 264 Hz.
    const auto mapping = mappingFrom ("4\n0\n127\n60\n60\n264.0\n4\n0\n1\n2\n3\n");
    const auto tuning = tuningOf (scaleFrom (justMajor), mapping);
    const std::pair<int, double> frequencies[] = {
        { 60, 264.0 },
        { 63, 352.0 },             // degree 3: 4/3
        { 64, 396.0 },             // the next repeat: 3/2
        { 65, 445.5 },             // 3/2 x 9/8
        { 59, 234.66666666667 },   // degree 3 of the repeat below: 264 x 4/3 / (3/2)
        { 52, 117.33333333333 },   // two repeats below: 264 / (3/2)^2
    };
    for (const auto& [key, hz] : frequencies)
        EXPECT_NEAR (tuning.frequency (key), hz, hz * 1.0e-6) << "key " << key;
}

TEST (KeyTuning, TheReferenceKeySoundsTheReferenceFrequency)
{
    struct Case
    {
        const std::string& scale;
        const char* mapping;
        int key;
        double hz;
    };
    const Case cases[] = {
        // A4 at 432 Hz: key 60 at 432 x 2^(-9/12).
        { twelveToneInCents, "0\n0\n127\n60\n69\n432\n12\n", 69, 432.0 },
        { twelveToneInCents, "0\n0\n127\n60\n69\n432\n12\n", 60, 256.86873 },
        // Middle C at its usual 440 x 2^(-9/12) = 261.6255653 Hz leaves A4 at 440.
        { twelveToneInCents, "0\n0\n127\n60\n60\n261.6255653\n12\n", 69, 440.0 },
        // Degree 0 on key 62 and key 62 at 300 Hz: key 69, seven steps up, at 300 x 2^(7/12).
        { twelveToneInCents, "0\n0\n127\n62\n62\n300.0\n12\n", 69, 449.49212 },
        // The just scale from key 62: key 69 is a period up at 440 Hz, so key 62 sounds 220 Hz and
        // key 64, degree 2, 220 x 5/4.
        { justMajor, "0\n0\n127\n62\n69\n440.0\n7\n", 62, 220.0 },
        { justMajor, "0\n0\n127\n62\n69\n440.0\n7\n", 64, 275.0 },
    };
    for (const auto& c : cases)
    {
        const auto tuning = tuningOf (scaleFrom (c.scale), mappingFrom (c.mapping));
        EXPECT_NEAR (tuning.frequency (c.key), c.hz, c.hz * 1.0e-6) << c.mapping << "key " << c.key;
    }

    // Every key 12 log2 (432 / 440) = -0.3176665 semitones from the usual.
    const auto at432 = tuningOf (scaleFrom (twelveToneInCents), mappingFrom ("0\n0\n127\n60\n69\n432\n12\n"));
    for (int key = 0; key < vl::KeyTuning::numKeys; ++key)
        EXPECT_NEAR (at432.semitoneOffsets[(size_t) key], -0.3176665f, 1.0e-6f) << key;
}

TEST (KeyTuning, RefusesAMappingItsScaleCannotPlay)
{
    struct Case
    {
        const char* mapping;
        const char* reasonContains;
    };
    const Case cases[] = {
        { "2\n0\n127\n60\n69\n440.0\n7\n0\n8\n", "the mapping uses degree 8, beyond the scale's 7 notes" },
        { "2\n0\n127\n60\n69\n440.0\n9\n0\n1\n", "the octave degree 9 is beyond the scale's 7 notes" },
        // Key 69 is 9 keys above key 60, on entry 1 (9 = 4 x 2 + 1) of its repeat: an x.
        { "2\n0\n127\n60\n69\n440.0\n1\n0\nx\n", "the reference key 69 is unmapped" },
    };
    const auto scale = scaleFrom (justMajor);
    for (const auto& c : cases)
    {
        std::string error;
        EXPECT_FALSE (vl::buildKeyTuning (scale, mappingFrom (c.mapping), error).has_value()) << c.mapping;
        EXPECT_NE (error.find (c.reasonContains), std::string::npos) << c.mapping << "\ngave: " << error;
    }
}

TEST (KeyTuning, KeysBeyondAHundredOctavesOfEqualTemperamentStaySilent)
{
    // One note a period of two octaves: each key 24 semitones above the last, 23 more than in equal
    // temperament. From key 69 (offset 0) that passes 1200 semitones after 1200 / 23 = 52.2 keys.
    const auto tuning = tuningOf (scaleFrom ("Two octaves a key\n1\n2400.0\n"), vl::KeyboardMapping {});
    for (int key : { 17, 69, 121 })
        EXPECT_FALSE (tuning.unmapped[(size_t) key]) << key;
    for (int key : { 0, 16, 122, 127 })
        EXPECT_TRUE (tuning.unmapped[(size_t) key]) << key;
    EXPECT_NEAR (tuning.semitoneOffsets[121], 23.0f * 52.0f, 1.0e-3f);
}

} // namespace
