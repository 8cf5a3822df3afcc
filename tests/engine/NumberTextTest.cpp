/*
 * Checks the text readers used for typed parameter values: readLeadingNumber gives the leading
 * number and how many characters it used, or nothing, and readLeadingInt gives a leading integer
 * clamped to the int range. The decimal reader is run under a decimal-comma locale to show it
 * ignores the locale.
 */
#include "params/NumberText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

namespace
{

TEST (NumberText, ReadsTheLeadingNumberWhateverTheLocale)
{
    // A host may switch to a locale with a decimal comma; "2.5" must still be two and a half.
    std::setlocale (LC_NUMERIC, "de_DE.UTF-8");
    struct Case
    {
        const char* text;
        double value;
        size_t used;
    };
    // used counts leading spaces and the sign: "  -3 dB" uses 4. Overflow reads as ±HUGE_VAL and
    // underflow as 0, with every digit counted as used.
    const Case cases[] = {
        { "2.5", 2.5, 3 },       { "  -3 dB", -3.0, 4 }, { "+2.0 dB", 2.0, 4 }, { "45%", 45.0, 2 },
        { "1e3", 1000.0, 3 },    { ".5", 0.5, 2 },       { "inf", HUGE_VAL, 3 },
        { "1e99999999999", HUGE_VAL, 13 }, { "-1e99999999999", -HUGE_VAL, 14 }, { "3e-99999999999", 0.0, 14 },
    };
    for (const auto& c : cases)
    {
        size_t used = 0;
        const auto v = vl::readLeadingNumber (c.text, used);
        ASSERT_TRUE (v.has_value()) << c.text;
        EXPECT_EQ (*v, c.value) << c.text;
        EXPECT_EQ (used, c.used) << c.text;
    }
    std::setlocale (LC_NUMERIC, "C");

    size_t used = 0;
    // NaN never compares equal, so it is checked with isnan.
    EXPECT_TRUE (std::isnan (*vl::readLeadingNumber ("nan", used)));
    for (const char* text : { "", "abc", "--5", "+-5", "%", "x1.00" })
        EXPECT_FALSE (vl::readLeadingNumber (text, used).has_value()) << text;
}

TEST (NumberText, ReadsLeadingIntegersWithoutOverflow)
{
    // Out-of-range integers clamp to the int limits, and text without a leading integer reads as
    // 0.
    const std::pair<const char*, int> cases[] = {
        { "7", 7 }, { "12abc", 12 }, { "-5", -5 }, { "", 0 }, { "abc", 0 },
        { "99999999999999999999", 2147483647 }, { "-99999999999999999999", -2147483648 },
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ (vl::readLeadingInt (text), value) << text;
}

} // namespace
