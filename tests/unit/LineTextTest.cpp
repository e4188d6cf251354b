/*
 * Holds LineText to the output of a standard stream, character for character. Streamed gives the
 * reference text under the classic locale and Composed the text from LineText, and the float tests
 * compare the two over chosen edge values and random bit patterns. The remaining tests use fixed
 * texts for integers, a very long line and a locale with digit grouping. That last test changes
 * std::cout, which the whole process shares, and has to put it back.
 */
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <locale>
#include <random>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "device/LineText.h"

namespace {

template <typename Value>
std::string Streamed(Value value)
{
    std::ostringstream stream;
    // The classic locale is set explicitly so that a changed global locale cannot alter the
    // reference text.
    stream.imbue(std::locale::classic());
    stream << value;
    return stream.str();
}

template <typename Value>
std::string Composed(Value value)
{
    LineText line;
    line << value;
    return std::string(line.text());
}

std::uint32_t BitsOf(float value)
{
    // Copying the bytes avoids reading a float through an integer pointer, which the language does
    // not allow. The bits identify the value in a failure message where the printed text would
    // not.
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float FloatOfBits(std::uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Digits in groups of three with a comma, as a host's locale may have them.
struct Grouping : std::numpunct<char> {
    char do_thousands_sep() const override { return ','; }
    // The string holds one character of value 3, and the last group size repeats, so 1234567
    // becomes 1,234,567.
    std::string do_grouping() const override { return "\3"; }
};

}  // namespace

TEST(LineText, FloatsComeOutAsTheStreamPrintsThem)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Several values straddle a change of notation at the default six digits: 999999.4f prints as
    // 999999 but 999999.5f as 1e+06, and 1e-4f as 0.0001 but 1e-5f as 1e-05. The pattern
    // 0x007FFFFF is the largest subnormal.
    const float cases[] = {
        0.0f, -0.0f, 0.1f, 1.0f, -0.25f, 3.14159274f, 21.5f, 100000.0f, 123456.7f, 999999.4f,
        999999.5f, 1e6f, 1048576.0f, -1048576.0f, 1.5e7f, 1e-4f, 1e-5f, 0.000123456f, 1234.5f,
        std::numeric_limits<float>::max(), std::numeric_limits<float>::lowest(),
        std::numeric_limits<float>::min(), std::numeric_limits<float>::denorm_min(),
        -std::numeric_limits<float>::denorm_min(), FloatOfBits(0x007FFFFF), nan, -nan, inf, -inf,
    };
    for (float value : cases) {
        EXPECT_EQ(Streamed(value), Composed(value)) << "bits " << std::hex << BitsOf(value);

        // The two lines that carry a float, composed both ways.
        std::ostringstream valueLine, pelnoLine;
        valueLine << "127.0.0.1 get 0 " << std::int32_t{3000367} << " value:" << value;
        pelnoLine << "pelno:101000001:NM01;A01;1; level:" << -3 << " value:" << value;
        LineText composedValue, composedPelno;
        composedValue << "127.0.0.1 get 0 " << std::int32_t{3000367} << " value:" << value;
        composedPelno << "pelno:101000001:NM01;A01;1; level:" << -3 << " value:" << value;
        EXPECT_EQ(valueLine.str(), composedValue.text());
        EXPECT_EQ(pelnoLine.str(), composedPelno.text());
    }
}

TEST(LineText, FloatsOfEveryMagnitudeComeOutAsTheStreamPrintsThem)
{
    // The fixed seed repeats the same values on each run. Random bits, unlike random numbers from
    // a range, reach all exponents as well as NaNs.
    std::mt19937 bits(20400301);
    for (int i = 0; i < 200000; ++i) {
        const float value = FloatOfBits(static_cast<std::uint32_t>(bits()));
        ASSERT_EQ(Streamed(value), Composed(value)) << "bits " << std::hex << BitsOf(value);
    }
}

TEST(LineText, IntegersAndTextComeOutAsTheStreamPrintsThem)
{
    LineText line;
    // The lowest int is written as a subtraction because 2147483648 does not fit in an int
    // literal.
    line << "InitSetting " << 4294967295u << " b_mode_:" << -2147483647 - 1 << " " << std::size_t{0} << " "
         << std::int32_t{3000367};
    EXPECT_EQ("InitSetting 4294967295 b_mode_:-2147483648 0 3000367", line.text());
}

TEST(LineText, ALongLineIsKeptWhole)
{
    // Two ids of 400 characters make a line of 825, long enough to show truncation.
    const std::string id(400, 'x');
    LineText line;
    line << "pelno:" << id << ":" << id << " level:" << 7 << " value:" << 1.5f;
    EXPECT_EQ("pelno:" + id + ":" + id + " level:7 value:1.5", line.text());
}

TEST(LineText, NumbersFollowALocaleTheHostGaveStdCout)
{
    // The locale takes ownership of the facet, so nothing here deletes it.
    const std::locale grouping(std::locale::classic(), new Grouping);
    const std::locale previous = std::cout.imbue(grouping);
    LineText line;
    line << "value:" << 123456.0f << " id:" << 5156u;
    // The former locale returns before the check, so that neither a failure message nor a later
    // test prints with grouping.
    std::cout.imbue(previous);
    EXPECT_EQ("value:123,456 id:5,156", line.text());
}
