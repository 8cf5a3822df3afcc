// Scala tunings: scales and keyboard mappings read from their text, and the key table they make.
// Expected pitches are worked out by hand from the ratios and cents in the comments.
#include "tuning/Scale.h"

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

} // namespace
