#include <locale>
#include <string>

#include <gtest/gtest.h>

#include "support/JsonText.h"
#include "support/SampledDevice.h"

using hostsim::ScriptStep;

namespace {

// Digits in groups of three with a comma, as a host's locale may have them.
struct Grouping : std::numpunct<char> {
    char do_thousands_sep() const override { return ','; }
    std::string do_grouping() const override { return "\3"; }
};

// A host that made a grouping locale the process-wide one before it loaded
// the plug-in; its own std::cout keeps the classic locale.
struct GroupingHost {
    std::locale previous = std::locale::global(std::locale(std::locale::classic(), new Grouping));
    ~GroupingHost() { std::locale::global(previous); }
};

}  // namespace

TEST(GlobalLocale, TheHostsGlobalLocaleLeavesThePluginsLinesAsStdCoutPrintsThem)
{
    GroupingHost host;
    testsupport::SampledDevice d;
    d.device->signalLevels_["101000001"] = 12345;
    d.device->signalValues_["101000001"] = 1234.5f;
    d.state->script().setFallback(ScriptStep::answer(1234.5f));
    const auto settings = JsonText(R"({"appSetting": {"b_mode": "3"},
        "thresholdSetting": {"101000001": {"NMAlarmID": "NM01", "ID": "A01", "SignalNumber": "1"}}})");
    ASSERT_TRUE(d.start("127.0.0.1", settings, 5156));
    ASSERT_TRUE(d.journal().waitForCount("SaveDeviceHistory", 1, testsupport::kPassWait));

    for (const char* line : {"InitSetting 5156 b_mode_:3", "pelno:101000001:NM01;A01;1; level:12345 value:1234.5",
                             "127.0.0.1 get 0 3000367 value:1234.5", "127.0.0.1 get 0 3000370 value:1234.5"})
        EXPECT_EQ(1u, d.capture.count(line)) << line;
}
