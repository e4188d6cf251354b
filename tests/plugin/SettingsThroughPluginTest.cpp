/*
 * Starts the sampled plug-in device with the example settings of modes 1, 3 and 5 and checks what
 * it prints and which host calls it journals. In each test start() passes the settings in, the
 * capture collects standard output, and the journal records the calls. Files and host values that
 * the settings refer to have to be in place before start(), because the plug-in reads them while
 * it applies the settings. The expected lists are compared whole, so an extra, missing or
 * reordered line fails.
 */
#include <gtest/gtest.h>

#include "support/JsonText.h"
#include "support/SampledDevice.h"
#include "support/TempWorkDir.h"

namespace {

// Lines of the settings, without the sampling thread's pass line.
std::vector<std::string> SettingsLines(const testsupport::StdoutCapture& capture)
{
    // The sampling thread prints its pass line at its own pace, so that line could land anywhere
    // among the settings lines; dropping exact matches keeps the comparison stable.
    std::vector<std::string> out;
    for (const auto& line : capture.lines())
        if (line != "hzqr_tvkprobe3::RefreshStatus") out.push_back(line);
    return out;
}

}  // namespace

TEST(SettingsThroughPlugin, ModeOneReadsTheExampleSignalFile)
{
    // Declared before the device, so it is destroyed after it: the folder outlives the plug-in
    // that reads ./ini/ from it.
    testsupport::TempWorkDir work;
    work.write("ini/hzqr_tvkprobe3.ini", FileText(EXAMPLES_DIR "/ini/hzqr_tvkprobe3.ini"));
    testsupport::SampledDevice d;
    EXPECT_TRUE(d.start("", JsonFile(EXAMPLES_DIR "/settings-mode1.json")));
    EXPECT_EQ((std::vector<std::string>{
                  "InitSetting 17 b_mode_:1",
                  "parse ini/yaml filename:./ini/hzqr_tvkprobe3.ini",
                  "alarmSignalIdMap_ sensor_fault : 101600001",
                  "alarmSignalIdMap_ comm_lost : 101600002",
                  "AI 17",
                  "first:co2 second:101000004 name:CO2 concentration",
                  "first:return_temp second:101000002 name:Return air temperature",
                  "first:room_humidity second:101000003 name:Room humidity",
                  "first:supply_temp second:101000001 name:Supply air temperature",
              }),
              SettingsLines(d.capture));
    ASSERT_EQ(1u, d.journal().count("InitSetting"));
}

TEST(SettingsThroughPlugin, ModeThreeMapsTheExampleAlarmIds)
{
    testsupport::SampledDevice d;
    auto* host = dynamic_cast<KtoVDevice*>(d.device.get());
    // Only this id gets host values. It must print level:2 value:21.25, while the other two ids
    // print zeros.
    host->signalLevels_["101000002"] = 2;
    host->signalValues_["101000002"] = 21.25f;
    EXPECT_TRUE(d.start("", JsonFile(EXAMPLES_DIR "/settings-mode3.json")));
    EXPECT_EQ((std::vector<std::string>{
                  "InitSetting 17 b_mode_:3",
                  "here 1",
                  "here 2",
                  "here 101000001",
                  "pelno:101000001:NM01;A01;1; level:0 value:0",
                  "here 101000002",
                  "pelno:101000002:NM01;A02;2; level:2 value:21.25",
                  "here 101000003",
                  "17 NMAlarmID is missing",
                  "17 SignalNumber is missing",
                  "pelno:101000003:;A03;; level:0 value:0",
              }),
              SettingsLines(d.capture));
    // One entry was put in above and three ids were mapped, so handling the other two ids has to
    // leave entries for them.
    EXPECT_EQ(3u, host->signalLevels_.size());
}

TEST(SettingsThroughPlugin, ModeFiveAppliesTheExampleRulesAndRoundsRun)
{
    testsupport::SampledDevice d;
    d.state->script().setFallback(hostsim::ScriptStep::answer(31));
    const auto settings = JsonFile(EXAMPLES_DIR "/settings-mode5.json");
    EXPECT_TRUE(d.start("127.0.0.1", settings));
    ASSERT_TRUE(d.journal().waitForCount("SaveDeviceHistory", 1, testsupport::kPassWait));
    EXPECT_EQ(1u, d.capture.count("InitSetting 17 b_mode_:5"));
    // The model keeps no current values, so the rules are evaluated without a host call.
    EXPECT_EQ(0u, d.journal().count("CheckThresholdBool"));
    const auto calls = d.journal().calls();
    // Index 1 is the second journalled call, so exactly one host call comes before InitSetting.
    EXPECT_EQ("InitSetting", calls.at(1).op);
    EXPECT_EQ(JsonText(calls.at(1).args.at(0)), settings);
}
