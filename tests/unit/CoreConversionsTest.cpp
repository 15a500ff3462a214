#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale>
#include <optional>
#include <sstream>
#include <string>

#include "core/Conversions.h"

namespace
{
// Runs a test under one process locale and restores the previous one afterwards. A
// host may switch both the C and the C++ global locale; the settings files must read
// and write the same bytes either way.
class CoreConversions : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        previousC = std::setlocale (LC_ALL, nullptr);

        try
        {
            previousGlobal = std::locale::global (std::locale (GetParam()));
        }
        catch (const std::runtime_error&)
        {
            GTEST_SKIP() << "locale " << GetParam() << " is not installed";
        }

        if (std::setlocale (LC_ALL, GetParam()) == nullptr)
        {
            std::locale::global (previousGlobal);
            GTEST_SKIP() << "C locale " << GetParam() << " is not installed";
        }
        switched = true;

        // Guards the meaning of the tests: under the German locale the naive
        // conversions really do write and read a decimal comma.
        if (std::string (GetParam()) == "de_DE.UTF-8")
        {
            std::ostringstream naive;
            naive << 0.5f;
            ASSERT_EQ (naive.str(), "0,5");
            ASSERT_EQ (std::strtof ("0,5", nullptr), 0.5f);
        }
    }

    void TearDown() override
    {
        if (! switched)
            return;
        std::locale::global (previousGlobal);
        std::setlocale (LC_ALL, previousC.c_str());
    }

    std::string previousC;
    std::locale previousGlobal;
    bool switched = false;
};

TEST_P (CoreConversions, IntToText)
{
    const struct
    {
        int value;
        const char* text;
    } cases[] = {
        { -5, "-5" },
        { 0, "0" },
        { 1234567, "1234567" }, // no digit grouping, whatever the locale
        { std::numeric_limits<int>::min(), "-2147483648" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (IntToString (c.value), c.text) << c.value;
}

TEST_P (CoreConversions, FloatToText)
{
    const struct
    {
        float value;
        const char* text;
    } cases[] = {
        { 0.1f, "0.1" },         { 0.001f, "0.001" },   { 1234567.0f, "1.23457e+06" },
        { 0.00001f, "1e-05" },   { -2.5f, "-2.5" },     { 123456.0f, "123456" },
        { 0.0f, "0" },           { 5.0f, "5" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (FloatToString (c.value), c.text) << c.text;
}

TEST_P (CoreConversions, TextToInt)
{
    const struct
    {
        const char* text;
        int value;
    } cases[] = {
        { "12abc", 12 },
        { "abc", 0 },
        { "  -7", -7 },
        { "\t\r\n+3;", 3 },
        { "", 0 },
        { "-", 0 },
        { "1.234", 1 }, // a grouping dot is not read as a thousands separator
        { "2147483647", std::numeric_limits<int>::max() },
        { "-2147483648", std::numeric_limits<int>::min() },
        { "2147483648", 0 },
        { "-2147483649", 0 },
        { "99999999999999999999999", 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (StringToInt (c.text), c.value) << '"' << c.text << '"';
}

TEST_P (CoreConversions, TextToFloat)
{
    const struct
    {
        const char* text;
        std::optional<float> value;
    } cases[] = {
        { "0.5;", 0.5f },
        { " 2.5e1x", 25.0f },
        { "-0.25", -0.25f },
        { "+1.5", 1.5f },
        { "\r\n7", 7.0f },
        { "0,5", 0.0f }, // a decimal comma ends the number in every locale
        { "1e-05", 0.00001f },
        { "abc", std::nullopt },
        { "", std::nullopt },
        { "-", std::nullopt },
        { "--5", std::nullopt },
        { "nan", std::nullopt },
        { "-NaN", std::nullopt },
        { "inf", std::nullopt },
        { "-Infinity", std::nullopt },
        { "0x1A", std::nullopt },
        { "0X1p3", std::nullopt },
        { "1e99", std::nullopt },
        { "-1e99", std::nullopt },
    };

    for (const auto& c : cases)
    {
        const auto result = StringToFloat (c.text);
        ASSERT_EQ (result.has_value(), c.value.has_value()) << '"' << c.text << '"';
        if (c.value)
        {
            EXPECT_FLOAT_EQ (*result, *c.value) << '"' << c.text << '"';
        }
    }
}

TEST_P (CoreConversions, FloatTextRoundTrips)
{
    // What the settings and state files write must read back as the same number.
    for (const float value : { 0.1f, 0.37f, 11.0f, 1234567.0f, 0.00001f, -0.75f })
    {
        const auto back = StringToFloat (FloatToString (value));
        ASSERT_TRUE (back.has_value()) << value;
        EXPECT_NEAR (*back, value, std::abs (value) * 1e-5f) << value;
    }
}

INSTANTIATE_TEST_SUITE_P (Core, CoreConversions, ::testing::Values ("C", "de_DE.UTF-8"),
                          [] (const auto& testInfo) { return std::string (testInfo.param) == "C" ? std::string ("Classic") : std::string ("German"); });
} // namespace
