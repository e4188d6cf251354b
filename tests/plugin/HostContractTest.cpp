// Hosts that use the interface as declared, each in a row of its own: locks
// taken inside the plug-in's host calls, a deep host callback, a process-wide
// named locale, format flags left on std::cout, an address set in the host's
// own InitSetting and a kernel without the plug-in's futex call. Every row
// runs in a child process with a bound on its time, so that a deadlock fails
// the row instead of hanging the suite.

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iomanip>
#include <iostream>
#include <locale>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

#include <boost/thread/lock_guard.hpp>
#include <gtest/gtest.h>

#include "ChildRow.h"
#include "FutexWaitFilter.h"
#include "StackProbe.h"
#include "support/JsonText.h"
#include "support/SampledDevice.h"
#include "unit/TestDevice.h"

using hostsim::ScriptStep;
using namespace std::chrono_literals;

namespace {

// Far beyond what any row needs, also emulated or sanitized; a row that
// reaches it has deadlocked.
constexpr std::chrono::seconds kRowLimit{45};

struct HostRow {
    const char* name;
    std::function<void()> body;
};

void PrintTo(const HostRow& row, std::ostream* out)
{
    *out << row.name;
}

// --- Locks taken inside host calls -----------------------------------------

// A host whose call takes its BACnet base's mutex, as a host that serialises
// its own use of the base does.
void TakeBacnetMutex(KtoVDevice& device, const hostsim::Call&)
{
    boost::lock_guard<boost::mutex> hold(dynamic_cast<KtoBacNetDevice&>(device).bacnetMutex_);
}

enum class HostCall { LoadFromCache, InitSetting };

// The pass's third exchange takes 500 ms and then answers or fails; while it
// holds bacnetMutex_, a host thread makes a call whose host part (hooked)
// takes bacnetMutex_ under the plug-in's device lock.
void HostLocksDuringAnExchange(const char* hooked, HostCall call, bool answers)
{
    testsupport::SampledDevice d;
    ScriptStep third = answers ? ScriptStep::answer(3) : ScriptStep::receiveFails();
    third.delay = 500ms;
    d.state->script().push({ScriptStep::answer(1), ScriptStep::answer(2), third});
    d.state->script().setFallback(ScriptStep::answer(4));
    d.state->onCall(hooked, TakeBacnetMutex);
    ASSERT_TRUE(d.start());
    ASSERT_TRUE(d.journal().waitForCount("Receive", 3, testsupport::kPassWait));

    const std::vector<unsigned char> cached(27, 0);
    if (call == HostCall::LoadFromCache)
        EXPECT_EQ(1, d.device->LoadFromCache(cached.data(), 27));
    else
        EXPECT_TRUE(d.device->InitSetting(testsupport::SettingsWithMode("0")));

    if (answers) {
        // The pass's own round, whose host calls take the mutex as well.
        EXPECT_TRUE(d.capture.waitForCount("rvSize is 0", call == HostCall::LoadFromCache ? 2 : 1,
                                           testsupport::kPassWait));
        std::size_t passRounds = 0;
        for (std::size_t i = 0; i < d.journal().count("SendSP"); ++i)
            passRounds += testsupport::PointValues(d.sentRecord(i)) == std::vector<float>{1, 2, 3, 4};
        EXPECT_EQ(1u, passRounds);
    } else {
        EXPECT_TRUE(d.capture.waitForCount("receive failed", 1, testsupport::kPassWait));
    }
    // The device lock is free again: a host call after the pass returns.
    EXPECT_EQ(1, d.device->LoadFromCache(cached.data(), 27));
}

// --- Stack ------------------------------------------------------------------

constexpr std::size_t kKiB = 1024;
constexpr std::size_t kCallbackStack = 1024 * kKiB;
constexpr std::size_t kFrame = 16 * kKiB;

// Uses depth frames of kFrame bytes, each touched from its top page down, as
// deep host code does.
__attribute__((noinline)) int DeepHostCode(std::size_t depth)
{
    volatile unsigned char frame[kFrame];
    for (std::size_t i = kFrame; i > 0; i -= 1024) frame[i - 1] = static_cast<unsigned char>(depth);
    const int below = depth > 1 ? DeepHostCode(depth - 1) : 0;
    return below + frame[0] + frame[kFrame - 1];
}

void HostCallbackUsesOneMiBOfStack()
{
    testsupport::SampledDevice d;
    d.state->script().setFallback(ScriptStep::answer(1));
    auto calls = std::make_shared<std::atomic<int>>(0);
    for (const char* op : {"Receive", "SendSP", "SaveDeviceHistory"})
        d.state->onCall(op, [calls](KtoVDevice&, const hostsim::Call&) {
            if (DeepHostCode(kCallbackStack / kFrame) >= 0) ++*calls;
        });
    ASSERT_TRUE(d.start());
    ASSERT_TRUE(d.journal().waitForCount("SaveDeviceHistory", 1, testsupport::kPassWait));
    // Joins the sampling thread: its last callback has returned.
    d.device.reset();
    EXPECT_EQ(6, calls->load());
}

// Measures the stack the sampling thread uses for a pass that is ended by an
// exception and a pass with its round (the plug-in with the stand-in host's
// calls), and how deep the plug-in's frames reach where it calls the host.
void RoundStackDepth()
{
    testsupport::SampledDevice d;
    d.state->script().push({ScriptStep::answer(1), ScriptStep::throwOnReceive()});
    d.state->script().setFallback(ScriptStep::answer(1234.5f));
    auto probe = std::make_shared<testsupport::StackProbe>();
    auto atHostCall = std::make_shared<std::atomic<std::size_t>>(0);
    auto painted = std::make_shared<std::atomic<bool>>(false);
    for (const char* op : {"Send_Read_Property_Request_Address", "Receive", "SendSP", "Reset",
                           "DoBatchCheckThreshold", "SaveDeviceHistory"})
        d.state->onCall(op, [=](KtoVDevice&, const hostsim::Call&) {
            if (!painted->exchange(true)) probe->paint();
            const std::size_t here = testsupport::StackProbe::depthHere();
            if (here > atHostCall->load()) atHostCall->store(here);
        });
    ASSERT_TRUE(d.start("127.0.0.1", JsonText(R"({"appSetting": {"b_mode": "5"}, "thresholdSetting":
        {"m1": {"ID": "S1", "SignalName": "t1", "UpValue": "30", "UpReconverValue": "28", "UpAlarmLevel": "2"}}})")));
    ASSERT_TRUE(d.journal().waitForCount("SaveDeviceHistory", 1, testsupport::kNextPassWait));
    // The round has returned: the thread waits for its next pass.
    ASSERT_TRUE(d.capture.waitForCount("rvSize is 0", 1, testsupport::kPassWait));
    std::this_thread::sleep_for(300ms);
    const std::size_t deepest = probe->deepestBytes();
    std::cerr << "sampling thread stack: " << probe->stackBytes() / kKiB << " KiB; deepest use of two passes "
              << deepest / kKiB << " KiB (" << deepest << " bytes); deepest host call made at "
              << atHostCall->load() / kKiB << " KiB (" << atHostCall->load() << " bytes)\n";
#ifndef KTO_SANITIZED
    // What the stack keeps besides a host callback's 1 MiB (host.md).
    EXPECT_LT(deepest, 64 * kKiB);
#endif
    EXPECT_EQ(1u, d.capture.count("hzqr_tvkprobe3 sample pass aborted: scripted receive exception"));
}

// --- Numbers ------------------------------------------------------------------

// A named locale whose decimal separator is a comma, made with localedef in a
// fresh folder that LOCPATH then names, so nothing outside the test changes.
// Empty when the locale sources are not installed.
std::string MakeCommaLocale(const std::string& folder)
{
    if (access("/usr/share/i18n/locales/de_DE", R_OK) != 0) return std::string();
    const std::string command = "localedef -c -i de_DE -f UTF-8 '" + folder + "/de_DE.UTF-8' >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(std::filesystem::exists(folder + "/de_DE.UTF-8/LC_NUMERIC")) << command << ": " << status;
    setenv("LOCPATH", folder.c_str(), 1);
    return "de_DE.UTF-8";
}

void ProcessWideNamedLocale()
{
    char folder[] = "/tmp/kto-locale-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder));
    const std::string name = MakeCommaLocale(folder);
    if (name.empty()) {
        std::filesystem::remove_all(folder);
        GTEST_SKIP() << "no locale sources: /usr/share/i18n/locales/de_DE is missing (Debian package locales)";
    }
    {
#ifdef __SANITIZE_ADDRESS__
        // The C library's locale loading keeps the LOCPATH list it builds
        // where LeakSanitizer sees no pointer to it.
        __lsan::ScopedDisabler cLibraryKeepsTheLocalePath;
#endif
        std::locale::global(std::locale(name));
    }
    std::filesystem::remove_all(folder);
    // The host's locale is in force for the C library and for new streams.
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", 30.5);
    ASSERT_STREQ("30,5", text);
    ASSERT_EQ(30.0, std::atof("30.5"));

    // Through the plug-in: its lines.
    {
        testsupport::SampledDevice d;
        d.device->signalValues_["101000001"] = 1234.5f;
        d.state->script().setFallback(ScriptStep::answer(1234.5f));
        ASSERT_TRUE(d.start("127.0.0.1", JsonText(R"({"appSetting": {"b_mode": "3"},
            "thresholdSetting": {"101000001": {"NMAlarmID": "N", "ID": "A", "SignalNumber": "1"}}})"), 5156));
        ASSERT_TRUE(d.journal().waitForCount("SaveDeviceHistory", 1, testsupport::kPassWait));
        for (const char* line : {"InitSetting 5156 b_mode_:3", "pelno:101000001:N;A;1; level:0 value:1234.5",
                                 "127.0.0.1 get 0 3000367 value:1234.5"})
            EXPECT_EQ(1u, d.capture.count(line)) << line;
    }
    // The same template code on a filled current value: limits and messages.
    TestDevice device;
    testsupport::StdoutCapture capture;
    device.InitSetting(JsonText(R"({"appSetting": {"b_mode": "5"}, "thresholdSetting": {"m1": {"ID": "S1",
        "SignalName": "t1", "UpValue": "30.5", "UpReconverValue": " 28.25", "UpAlarmLevel": "2"}}})"));
    EXPECT_EQ(std::make_tuple(std::string("S1001"), 30.5f, 28.25f, false, 2), device.upThresholdMap_.at("t1"));
    device.currentValues_["t1"] = 31.5;
    device.RoundDone();
    const auto calls = device.journal().calls();
    const auto found = std::find_if(calls.begin(), calls.end(),
                                    [](const hostsim::Call& c) { return c.op == "CheckThresholdBool"; });
    ASSERT_NE(calls.end(), found);
    EXPECT_EQ("31.5", found->args.at(3));
    EXPECT_EQ("当前值31.5高于阈值:30.5", found->args.at(4));
}

void FormatFlagsLeftOnStdCout()
{
    std::cout << std::hex << std::showbase << std::showpos << std::uppercase << std::fixed << std::setprecision(2)
              << std::setfill('*');
    testsupport::SampledDevice d;
    d.device->signalLevels_["101000001"] = 12345;
    d.device->signalValues_["101000001"] = 1234.5f;
    d.state->script().setFallback(ScriptStep::answer(1234.5f));
    ASSERT_TRUE(d.start("127.0.0.1", JsonText(R"({"appSetting": {"b_mode": "3"},
        "thresholdSetting": {"101000001": {"NMAlarmID": "N", "ID": "A", "SignalNumber": "1"}}})"), 5156));
    ASSERT_TRUE(d.journal().waitForCount("SaveDeviceHistory", 1, testsupport::kPassWait));
    for (const char* line : {"InitSetting 5156 b_mode_:3", "pelno:101000001:N;A;1; level:12345 value:1234.5",
                             "127.0.0.1 get 0 3000367 value:1234.5", "rvSize is 0"})
        EXPECT_EQ(1u, d.capture.count(line)) << line;
}

// --- Address and wait -----------------------------------------------------------

// The host's InitSetting sets the address (after a moment of its own work):
// the first pass, right after InitSetting, reads the points.
void HostSetsTheAddressInItsInitSetting()
{
    testsupport::SampledDevice d;
    d.state->script().setFallback(ScriptStep::answer(1));
    d.state->onCall("InitSetting", [](KtoVDevice& device, const hostsim::Call&) {
        std::this_thread::sleep_for(100ms);
        dynamic_cast<KtoSocketDevice&>(device).peerAddress_ = "127.0.0.1";
    });
    ASSERT_TRUE(d.start(""));
    EXPECT_TRUE(d.journal().waitForCount("SendSP", 1, testsupport::kPassWait)) << "the first pass was lost";
    EXPECT_EQ(1u, d.capture.count("127.0.0.1 get 0 3000367 value:1"));
}

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The kernel has no futex call of the kind the wait uses: the 5-second wait
// still sleeps, and destroying the device still wakes it at once.
void KernelWithoutTheFutexCall()
{
    const std::string refused = testsupport::RefuseTimedFutexWait();
    if (!refused.empty()) GTEST_SKIP() << refused;
    testsupport::SampledDevice d;
    ASSERT_TRUE(d.start(""));
    ASSERT_TRUE(d.capture.waitForCount("hzqr_tvkprobe3::RefreshStatus", 1, testsupport::kPassWait));
    const double cpuBefore = CpuSeconds();
    const auto waited = 2s;
    std::this_thread::sleep_for(waited);
    const double cpu = CpuSeconds() - cpuBefore;
    std::cerr << "CPU time while waiting " << waited.count() << " s: " << cpu << " s\n";
    // A wait that spins takes all of it.
    EXPECT_LT(cpu, 0.25 * static_cast<double>(waited.count()));

    const auto start = std::chrono::steady_clock::now();
    d.device.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s) << "destruction waited out the pause";
    EXPECT_EQ(1u, d.capture.count("hzqr_tvkprobe3::RefreshStatus"));
}

std::vector<HostRow> Rows()
{
    return {
        {"SendSPTakesTheBacnetMutexWhileAnExchangeFails",
         [] { HostLocksDuringAnExchange("SendSP", HostCall::LoadFromCache, false); }},
        {"SendSPTakesTheBacnetMutexWhileAnExchangeAnswers",
         [] { HostLocksDuringAnExchange("SendSP", HostCall::LoadFromCache, true); }},
        {"SaveDeviceHistoryTakesTheBacnetMutexWhileAnExchangeFails",
         [] { HostLocksDuringAnExchange("SaveDeviceHistory", HostCall::LoadFromCache, false); }},
        {"SaveDeviceHistoryTakesTheBacnetMutexWhileAnExchangeAnswers",
         [] { HostLocksDuringAnExchange("SaveDeviceHistory", HostCall::LoadFromCache, true); }},
        {"InitSettingTakesTheBacnetMutexWhileAnExchangeFails",
         [] { HostLocksDuringAnExchange("InitSetting", HostCall::InitSetting, false); }},
        {"InitSettingTakesTheBacnetMutexWhileAnExchangeAnswers",
         [] { HostLocksDuringAnExchange("InitSetting", HostCall::InitSetting, true); }},
        {"HostCallbackUsesOneMiBOfStack", HostCallbackUsesOneMiBOfStack},
        {"RoundStackDepth", RoundStackDepth},
        {"ProcessWideNamedLocale", ProcessWideNamedLocale},
        {"FormatFlagsLeftOnStdCout", FormatFlagsLeftOnStdCout},
        {"HostSetsTheAddressInItsInitSetting", HostSetsTheAddressInItsInitSetting},
        {"KernelWithoutTheFutexCall", KernelWithoutTheFutexCall},
    };
}

class HostContract : public testing::TestWithParam<HostRow> {};

}  // namespace

TEST_P(HostContract, Holds)
{
    testsupport::RunInBoundedChild(GetParam().body, kRowLimit);
}

INSTANTIATE_TEST_SUITE_P(Hosts, HostContract, testing::ValuesIn(Rows()),
                         [](const testing::TestParamInfo<HostRow>& info) { return std::string(info.param.name); });
