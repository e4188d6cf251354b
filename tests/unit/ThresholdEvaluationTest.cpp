/*
 * Feeds signal values to a TestDevice round by round and checks what CheckSignalThresholdMap
 * reports and which flags it leaves in the table. The tables are filled by hand, so no settings
 * are read here. The flag stored in an entry is both result and input: it decides in the next
 * round whether the value is held against the threshold or the recover value. The device's journal
 * records the calls, and their arguments are compared as text.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestDevice.h"

namespace {

struct Step {
    double value;
    bool active;
    std::string message;
};

// Runs one value per round through a one-entry table and checks the flag
// and the reported call after each.
void RunSequence(bool upper, float threshold, float recover, const std::vector<Step>& steps)
{
    TestDevice device;
    ThresholdTable& table = upper ? device.upThresholdMap_ : device.lowThresholdMap_;
    // The tuple holds the reported ID, threshold, recover value, active flag and level, in that
    // order. The level 2 comes back as the first argument of the call.
    table["t1"] = std::make_tuple(std::string("S1001"), threshold, recover, false, 2);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        // Without this the calls of earlier rounds would add up and the check for exactly one call
        // would fail from the second round on.
        device.journal().clear();
        device.currentValues_["t1"] = steps[i].value;
        device.CheckSignalThresholdMap(table, upper);
        const auto calls = device.journal().calls();
        // A call is expected in every round, also when nothing is raised; it then carries an empty
        // message and "0".
        ASSERT_EQ(1u, calls.size()) << "round " << i;
        const auto& args = calls[0].args;
        EXPECT_EQ("2", args.at(0));
        EXPECT_EQ("t1", args.at(1));
        EXPECT_EQ("S1001", args.at(2));
        EXPECT_EQ(steps[i].message, args.at(4)) << "round " << i;
        EXPECT_EQ(steps[i].active ? "1" : "0", args.at(5)) << "round " << i;
        EXPECT_EQ("1", args.at(6));
        EXPECT_EQ(steps[i].active, std::get<3>(table["t1"])) << "round " << i;
    }
}

}  // namespace

TEST(ThresholdEvaluation, UpperLimitRaisesAtThresholdAndClearsAtRecover)
{
    // Both limits are inclusive: 30 raises and 28 clears. The value 29 appears twice with
    // different results, because between the limits the flag keeps its state.
    RunSequence(true, 30, 28,
                {{29, false, ""},
                 {30, true, "当前值30高于阈值:30"},
                 {29, true, "当前值29高于阈值:30"},
                 {28, false, ""}});
}

TEST(ThresholdEvaluation, LowerLimitRaisesAtThresholdAndClearsAtRecover)
{
    // The text for 11.9 is 11.8999996 because the value is printed at float precision with nine
    // significant digits.
    RunSequence(false, 10, 12,
                {{10.5, false, ""},
                 {10, true, "当前值10低于阈值:10"},
                 {11.9, true, "当前值11.8999996低于阈值:10"},
                 {12, false, ""}});
}

// At 30.5 the first round raises, since 30 is reached, and the second clears, since 30.5 is not
// above 31. Each round makes one change at most, so the third raises again.
TEST(ThresholdEvaluation, RaisedEntryIsNotClearedInTheSameRound)
{
    // Recover value above the threshold: a value between them alternates.
    RunSequence(true, 30, 31,
                {{30.5, true, "当前值30.5高于阈值:30"}, {30.5, false, ""}, {30.5, true, "当前值30.5高于阈值:30"}});
}

TEST(ThresholdEvaluation, NaNKeepsTheFlag)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Comparisons with NaN are false, so it neither raises a clear entry nor clears a raised one.
    // The raised entry still reports, with nan in its text.
    RunSequence(true, 30, 28, {{nan, false, ""}, {31, true, "当前值31高于阈值:30"}, {nan, true, "当前值nan高于阈值:30"}});
}

TEST(ThresholdEvaluation, NonNumericValuesAndEmptyTablesMakeNoCall)
{
    TestDevice device;
    // The flags start as true so that an unwanted clearing would show at the end, not only an
    // unwanted call.
    device.upThresholdMap_["s"] = std::make_tuple(std::string("A001"), 30.0f, 28.0f, true, 1);
    device.upThresholdMap_["b"] = std::make_tuple(std::string("B001"), 30.0f, 28.0f, true, 1);
    device.upThresholdMap_["missing"] = std::make_tuple(std::string("C001"), 30.0f, 28.0f, true, 1);
    device.currentValues_["s"] = "35";
    // Taken as the number 1, this would lie below the recover value of 28 and clear the flag.
    device.currentValues_["b"] = true;
    device.CheckSignalThresholdMap(device.upThresholdMap_, true);
    device.CheckSignalThresholdMap(device.lowThresholdMap_, false);
    EXPECT_TRUE(device.journal().calls().empty());
    for (const auto& entry : device.upThresholdMap_) EXPECT_TRUE(std::get<3>(entry.second));
}

TEST(ThresholdEvaluation, EntriesAreEvaluatedInKeyOrder)
{
    TestDevice device;
    for (const char* key : {"b", "B", "a"}) {
        device.lowThresholdMap_[key] = std::make_tuple(std::string(key) + "003", 10.0f, 12.0f, false, 1);
        device.currentValues_[key] = 5;
    }
    device.CheckSignalThresholdMap(device.lowThresholdMap_, false);
    std::vector<std::string> keys;
    for (const auto& call : device.journal().calls()) keys.push_back(call.args.at(1));
    // Keys sort by character code, so the capital B comes before a, whatever the order of
    // insertion.
    EXPECT_EQ((std::vector<std::string>{"B", "a", "b"}), keys);
}

TEST(ThresholdEvaluation, NumberTextHasNineSignificantDigits)
{
    const float inf = std::numeric_limits<float>::infinity();
    // Nine significant digits are enough to tell any two floats apart. Trailing zeros are dropped,
    // and very large or small values switch to exponent form.
    const std::pair<float, const char*> cases[] = {
        {25.5f, "25.5"},           {30.0f, "30"},        {-5.25f, "-5.25"},
        {0.1f, "0.100000001"},     {23.4f, "23.3999996"}, {1e10f, "1e+10"},
        {0.00001f, "9.99999975e-06"}, {inf, "inf"},      {-inf, "-inf"},
        {std::nanf(""), "nan"},    {-std::nanf(""), "-nan"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.second, threshold_evaluation::NumberText(c.first));
}

TEST(ThresholdEvaluation, ThresholdTextInMessage)
{
    // The threshold is kept as a float, so 0.1 shows its rounding in the message, while 0.5 is
    // exact in binary and stays short.
    RunSequence(true, 0.1f, 0.0f, {{0.5, true, "当前值0.5高于阈值:0.100000001"}});
}
