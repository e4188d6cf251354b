// A record's values and time as the host lines print them: the same text
// printf's "%.7g" and "%04u-%02u-%02u %02u:%02u:%02u" would give.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "base/record_view.h"
#include "host/ttime.h"

namespace {

TEST(RecordText, ValuesReadAsPrintfWritesThem)
{
    // At seven digits, 1234567 stays in fixed notation while 12345678 turns into 1.234568e+07;
    // 1e-5 lies just below the range for fixed notation at the small end.
    const float values[] = {0.0f, -0.0f, 21.5f, -0.25f, 10.0019f, 1e-5f, 123456.7f, 1234567.0f,
                            12345678.0f, 3.4e38f, 1.2e-38f, 1e-45f,
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN()};
    for (const float value : values) {
        char expected[32];
        std::snprintf(expected, sizeof expected, " %.7g", static_cast<double>(value));
        // The text starts non-empty to show that the value is appended, after a space, and that
        // what was there stays.
        std::string text = "x";
        ktohost::appendValueText(text, value);
        EXPECT_EQ(std::string("x") + expected, text) << value;
    }
}

TEST(RecordText, CollectedTimeReadsAsPrintfWritesItUpToAFiveDigitYear)
{
    // The year is stored in two octets, low one first: 2026 is 0x07EA, so EA then 07. 999 needs
    // padding to 0999, and 65535 is the largest year that fits.
    for (const unsigned year : {2026u, 999u, 10000u, 65535u}) {
        unsigned char record[ktohost::kRecordSize] = {};
        ttime stamp{};
        stamp.year[0] = static_cast<unsigned char>(year);
        stamp.year[1] = static_cast<unsigned char>(year >> 8);
        stamp.month = 1;
        stamp.day = 31;
        stamp.hour = 23;
        stamp.minute = 5;
        stamp.second = 9;
        std::memcpy(record + 20, &stamp, sizeof stamp);
        char expected[40];
        std::snprintf(expected, sizeof expected, "%04u-01-31 23:05:09", year);
        const auto view = ktohost::viewRecord(record, sizeof record);
        ASSERT_TRUE(view);
        EXPECT_EQ(expected, view->collectedAt);
    }
}

}  // namespace
