// Scala tunings: scales and keyboard mappings read from their text, and the key table they make.
// Expected pitches are worked out by hand from the ratios and cents in the comments.
#include "tuning/KeyboardMapping.h"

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
        { "3\n0\n127\n60\n69\n440.0\n3\n0\n1\n", "the mapping says 3 entries but lists 2" },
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

} // namespace
