// Hosts that use the interface as declared, each in a row of its own: locks
// taken inside the plug-in's host calls, evaluation callbacks that re-enter
// the device, a deep host callback, process-wide named locales, format flags
// left on std::cout, an address set in the host's own InitSetting, a kernel
// without the plug-in's futex call and a closed standard output whose
// stream throws. Every row
// runs in a child process with a bound on its time, so that a deadlock fails
// the row instead of hanging the suite.

#include <fcntl.h>
#include <sys/mman.h>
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
#include <system_error>
#include <thread>
#include <utility>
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
#include "support/TempWorkDir.h"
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

// --- Evaluation callbacks that re-enter the device ------------------------------

enum class Reentry { LoadFromCache, RoundDone, InitSetting };

// Mode 1 walks the analog signals A and B of the signal file, mode 5 the upper
// limits of a and b; all have a current value that is due. The rebuild made
// from inside a walk renames B (mode 1) or gives b a new alarm id and drops a
// (mode 5), and adds c.
constexpr const char* kSignalFile = "[AI]\na=aaaaaaaaaa,A\nb=bbbbbbbbbb,B\n[ALARM]\nx=1\n";
constexpr const char* kRebuiltSignalFile = "[AI]\nb=bbbbbbbbbb,B2\nc=cccccccccc,C\n[ALARM]\nx=1\n";

std::string UpperLimit(const std::string& signal, const std::string& id)
{
    return "\"" + signal + "\": {\"ID\": \"" + id + "\", \"SignalName\": \"" + signal +
           "\", \"UpValue\": \"30\", \"UpReconverValue\": \"28\", \"UpAlarmLevel\": \"2\"}";
}

Json::Value EvaluationSettings(int mode, bool rebuilt)
{
    if (mode == 1) return testsupport::SettingsWithMode("1");
    const std::string limits = rebuilt ? UpperLimit("b", "T2") + ", " + UpperLimit("c", "T3")
                                       : UpperLimit("a", "S1") + ", " + UpperLimit("b", "S2");
    return JsonText(R"({"appSetting": {"b_mode": "5"}, "thresholdSetting": {)" + limits + "}}");
}

// The evaluation callbacks of the journal, each named by its signal.
std::vector<std::string> Evaluations(const hostsim::Journal& journal)
{
    std::vector<std::string> out;
    for (const auto& call : journal.calls()) {
        if (call.op == "CheckThreshold") out.push_back("threshold " + call.args.at(1));
        if (call.op == "CheckAOReport") out.push_back("report " + call.args.at(0));
        if (call.op == "CheckThresholdBool") out.push_back("limit " + call.args.at(2));
    }
    return out;
}

// The host's evaluation callback, made under the threshold lock, re-enters
// the device once on the same thread. The round returns; the walk goes on
// over the signals it started with, each as it is after the callback; both
// locks are free again afterwards.
void CallbackReenters(const char* callback, Reentry call, const std::vector<std::string>& expected)
{
    const int mode = std::string(callback) == "CheckThresholdBool" ? 5 : 1;
    testsupport::TempWorkDir work;
    work.write("ini/17.ini", kSignalFile);
    testsupport::StdoutCapture capture;
    bool reentered = false;
    TestDevice device;
    ASSERT_TRUE(device.InitSetting(EvaluationSettings(mode, false)));
    device.currentValues_ = JsonText(R"({"a": 31, "b": 32, "c": 33})");
    for (const char* id : {"aaaaaaaaaa", "bbbbbbbbbb", "cccccccccc"}) {
        device.aoSettings_[id].absoluteEnabled = true;
        device.aoSettings_[id].absoluteBand = 0.5f;
    }
    device.state()->onCall(callback, [&](KtoVDevice&, const hostsim::Call&) {
        if (std::exchange(reentered, true)) return;
        const std::vector<unsigned char> cached(27, 0);
        switch (call) {
        case Reentry::LoadFromCache:
            EXPECT_EQ(1, device.LoadFromCache(cached.data(), 27));
            break;
        case Reentry::RoundDone:
            device.RoundDone();
            break;
        case Reentry::InitSetting:
            work.write("ini/17.ini", kRebuiltSignalFile);
            EXPECT_TRUE(device.InitSetting(EvaluationSettings(mode, true)));
            break;
        }
    });

    device.RoundDone();
    EXPECT_TRUE(reentered);
    EXPECT_EQ(expected, Evaluations(device.journal()));
    const std::size_t rounds = call == Reentry::InitSetting ? 1 : 2;
    EXPECT_EQ(rounds, device.journal().count("SaveDeviceHistory"));
    std::thread([&] { device.RoundDone(); }).join();
    EXPECT_EQ(rounds + 1, device.journal().count("SaveDeviceHistory"));
}

// What each re-entry leaves in the walk. A nested round evaluates every
// signal itself, so a change-of-value report it made is not due again in
// the outer walk.
const std::vector<std::string> kThresholdThenNestedRound = {
    "threshold A", "threshold A", "report aaaaaaaaaa", "threshold B", "report bbbbbbbbbb", "threshold B"};
const std::vector<std::string> kReportThenNestedRound = {
    "threshold A", "report aaaaaaaaaa", "threshold A", "threshold B", "report bbbbbbbbbb", "threshold B"};
const std::vector<std::string> kSignalFileRebuilt = {"threshold A", "report aaaaaaaaaa", "threshold B2",
                                                     "report bbbbbbbbbb"};
const std::vector<std::string> kLimitThenNestedRound = {"limit S1001", "limit S1001", "limit S2001",
                                                        "limit S2001"};
const std::vector<std::string> kLimitsRebuilt = {"limit S1001", "limit T2001"};

// --- Standard output ------------------------------------------------------------

// The host has turned on exceptions for a bad std::cout, and its standard
// output closes during the first exchange: the sampling thread's value line
// throws, and so does the line reporting the aborted pass; a line on the
// host's own thread throws to the host. Nothing ends the process, and the
// sampling thread, waiting for its next pass, stops when the device goes.
void StdoutClosedWithExceptionsOn()
{
    const int savedStdout = dup(STDOUT_FILENO);
    ASSERT_GE(savedStdout, 0);
    std::cout.flush();
    testsupport::PluginLibrary plugin;
    std::unique_ptr<KtoSocketDevice> device = plugin.create();
    auto state = hostsim::stateOf(device.get());
    state->script().setFallback(ScriptStep::answer(1));
    auto closed = std::make_shared<std::atomic<bool>>(false);
    state->onCall("Receive", [closed](KtoVDevice&, const hostsim::Call&) {
        if (!closed->exchange(true)) close(STDOUT_FILENO);
    });
    std::cout.exceptions(std::ios_base::badbit);

    const bool started = testsupport::InitDevice(*device, 17, "127.0.0.1", testsupport::SettingsWithMode("0"));
    const bool exchanged = state->journal.waitForCount("Receive", 1, testsupport::kPassWait);
    while (exchanged && !closed->load()) std::this_thread::yield();
    bool hostLineThrew = false;
    const std::vector<unsigned char> cached(27, 0);
    try {
        device->LoadFromCache(cached.data(), 27);
    } catch (const std::ios_base::failure&) {
        hostLineThrew = true;
    }
    const auto start = std::chrono::steady_clock::now();
    device.reset();
    const auto deleting = std::chrono::steady_clock::now() - start;
    const bool stillClosed = fcntl(STDOUT_FILENO, F_GETFD) == -1;

    std::cout.exceptions(std::ios_base::goodbit);
    dup2(savedStdout, STDOUT_FILENO);
    close(savedStdout);
    std::clearerr(stdout);
    std::cout.clear();
    EXPECT_TRUE(started);
    ASSERT_TRUE(exchanged);
    EXPECT_TRUE(stillClosed) << "another file took the closed standard output's descriptor";
    EXPECT_TRUE(hostLineThrew) << "the round's line on the host's thread did not throw";
    EXPECT_EQ(1u, state->journal.count("SendSP"));
    EXPECT_EQ(1u, state->journal.count("Receive")) << "the pass went on after its failed line";
    EXPECT_LT(deleting, 1s) << "destruction waited out the pause";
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

// A host locale whose decimal separator is not '.': its source, and how the C
// library then writes 30.5 with "%.1f".
struct NamedLocale {
    const char* source;
    const char* thirtyAndAHalf;
};

// The named locale made with localedef in a fresh folder that LOCPATH then
// names, so nothing outside the test changes. Empty when the locale sources
// are not installed.
std::string MakeLocale(const std::string& folder, const std::string& source)
{
    if (access(("/usr/share/i18n/locales/" + source).c_str(), R_OK) != 0) return std::string();
    const std::string name = source + ".UTF-8";
    const std::string command = "localedef -c -i " + source + " -f UTF-8 '" + folder + "/" + name + "' >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(std::filesystem::exists(folder + "/" + name + "/LC_NUMERIC")) << command << ": " << status;
    setenv("LOCPATH", folder.c_str(), 1);
    return name;
}

// Settings texts and JSON numbers are read, and alarm ids and messages
// written, as in the "C" locale; the lines keep std::cout's classic locale.
void ProcessWideNamedLocale(const NamedLocale& host)
{
    // Parsed before the host's locale is set: the JSON library's reader
    // takes the global locale for its numbers.
    const Json::Value alarmIdSettings = JsonText(R"({"appSetting": {"b_mode": "3"},
        "thresholdSetting": {"101000001": {"NMAlarmID": "N", "ID": 1.5, "SignalNumber": 1}}})");
    const Json::Value limitSettings = JsonText(R"({"appSetting": {"b_mode": "5"}, "thresholdSetting": {"m1": {
        "ID": "S1", "SignalName": "t1", "UpValue": "30.5", "UpReconverValue": " 28.25", "UpAlarmLevel": "2",
        "Up2Value": 30.25, "Up2ReconverValue": 29, "Up2AlarmLevel": 3}}})");
    char folder[] = "/tmp/kto-locale-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder));
    const std::string name = MakeLocale(folder, host.source);
    if (name.empty()) {
        std::filesystem::remove_all(folder);
        GTEST_SKIP() << "no locale sources: /usr/share/i18n/locales/" << host.source
                     << " is missing (Debian package locales)";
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
    ASSERT_STREQ(host.thirtyAndAHalf, text);
    ASSERT_EQ(30.0, std::atof("30.5"));

    // Through the plug-in: its lines, and an alarm id with a part given as a number.
    {
        testsupport::SampledDevice d;
        d.device->signalValues_["101000001"] = 1234.5f;
        d.state->script().setFallback(ScriptStep::answer(1234.5f));
        ASSERT_TRUE(d.start("127.0.0.1", alarmIdSettings, 5156));
        ASSERT_TRUE(d.journal().waitForCount("SaveDeviceHistory", 1, testsupport::kPassWait));
        for (const char* line : {"InitSetting 5156 b_mode_:3", "pelno:101000001:N;1.5;1; level:0 value:1234.5",
                                 "127.0.0.1 get 0 3000367 value:1234.5"})
            EXPECT_EQ(1u, d.capture.count(line)) << line;
    }
    // The same template code on a filled current value: limits given as
    // texts and as numbers, and messages.
    TestDevice device;
    testsupport::StdoutCapture capture;
    device.InitSetting(limitSettings);
    EXPECT_EQ(std::make_tuple(std::string("S1001"), 30.5f, 28.25f, false, 2), device.upThresholdMap_.at("t1"));
    EXPECT_EQ(std::make_tuple(std::string("S1002"), 30.25f, 29.0f, false, 3), device.up2ThresholdMap_.at("t1"));
    device.currentValues_["t1"] = 31.5;
    device.RoundDone();
    std::vector<std::vector<std::string>> reports;
    for (const auto& call : device.journal().calls())
        if (call.op == "CheckThresholdBool") reports.push_back({call.args.at(3), call.args.at(4)});
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"31.5", "当前值31.5高于阈值:30.5"},
                                                     {"31.5", "当前值31.5高于阈值:30.25"}}),
              reports);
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

// The process's address space: the bytes it has mapped, from /proc/self/statm.
std::size_t MappedBytes()
{
    std::size_t pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%zu", &pages) != 1) pages = 0;
        std::fclose(statm);
    }
    return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// The process cannot map a new thread's stack (a 1 GiB stack, 256 MiB of
// address space left): InitSetting throws std::system_error before it applies
// the settings, and once the process has room a later call starts sampling.
void SamplingThreadCannotBeCreated()
{
    testsupport::SampledDevice d;
    d.state->script().setFallback(ScriptStep::answer(1));
    const std::size_t mapped = MappedBytes();
    ASSERT_GT(mapped, 0u);
    rlimit previous{};
    ASSERT_EQ(0, getrlimit(RLIMIT_AS, &previous));
    rlimit tight = previous;
    tight.rlim_cur = static_cast<rlim_t>(mapped + 256 * 1024 * 1024);
    ASSERT_EQ(0, setrlimit(RLIMIT_AS, &tight));
    // Under qemu-user the guest's mappings fall inside space the emulator
    // reserved at its start, which the limit does not see.
    constexpr std::size_t kStack = std::size_t(1) << 30;
    void* probe = mmap(nullptr, kStack, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (probe != MAP_FAILED) {
        munmap(probe, kStack);
        setrlimit(RLIMIT_AS, &previous);
        GTEST_SKIP() << "the address-space limit does not bind this process (an emulator's "
                        "reserved space?): a 1 GiB mapping still succeeds";
    }
    setenv("KTO_SAMPLING_STACK_KIB", "1048576", 1);
    bool refused = false;
    try {
        d.start("127.0.0.1", testsupport::SettingsWithMode("3"));
    } catch (const std::system_error&) {
        refused = true;
    }
    setrlimit(RLIMIT_AS, &previous);
    unsetenv("KTO_SAMPLING_STACK_KIB");
    EXPECT_TRUE(refused);
    EXPECT_EQ(0u, d.capture.count("InitSetting 17 b_mode_:3")) << "settings applied without a sampling thread";
    EXPECT_EQ(0u, d.journal().count("InitSetting"));

    EXPECT_TRUE(d.device->InitSetting(testsupport::SettingsWithMode("3")));
    EXPECT_TRUE(d.journal().waitForCount("SendSP", 1, testsupport::kPassWait));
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
        {"CheckThresholdCallsLoadFromCache",
         [] { CallbackReenters("CheckThreshold", Reentry::LoadFromCache, kThresholdThenNestedRound); }},
        {"CheckThresholdCallsRoundDone",
         [] { CallbackReenters("CheckThreshold", Reentry::RoundDone, kThresholdThenNestedRound); }},
        {"CheckThresholdCallsInitSetting",
         [] { CallbackReenters("CheckThreshold", Reentry::InitSetting, kSignalFileRebuilt); }},
        {"CheckAOReportCallsLoadFromCache",
         [] { CallbackReenters("CheckAOReport", Reentry::LoadFromCache, kReportThenNestedRound); }},
        {"CheckAOReportCallsRoundDone",
         [] { CallbackReenters("CheckAOReport", Reentry::RoundDone, kReportThenNestedRound); }},
        {"CheckAOReportCallsInitSetting",
         [] { CallbackReenters("CheckAOReport", Reentry::InitSetting, kSignalFileRebuilt); }},
        {"CheckThresholdBoolCallsLoadFromCache",
         [] { CallbackReenters("CheckThresholdBool", Reentry::LoadFromCache, kLimitThenNestedRound); }},
        {"CheckThresholdBoolCallsRoundDone",
         [] { CallbackReenters("CheckThresholdBool", Reentry::RoundDone, kLimitThenNestedRound); }},
        {"CheckThresholdBoolCallsInitSetting",
         [] { CallbackReenters("CheckThresholdBool", Reentry::InitSetting, kLimitsRebuilt); }},
        {"HostCallbackUsesOneMiBOfStack", HostCallbackUsesOneMiBOfStack},
        {"RoundStackDepth", RoundStackDepth},
        {"ProcessWideCommaLocale", [] { ProcessWideNamedLocale({"de_DE", "30,5"}); }},
        // U+066B ARABIC DECIMAL SEPARATOR
        {"ProcessWideArabicDecimalSeparatorLocale", [] { ProcessWideNamedLocale({"ps_AF", "30\u066b5"}); }},
        {"FormatFlagsLeftOnStdCout", FormatFlagsLeftOnStdCout},
        {"HostSetsTheAddressInItsInitSetting", HostSetsTheAddressInItsInitSetting},
        {"KernelWithoutTheFutexCall", KernelWithoutTheFutexCall},
        {"StdoutClosedWithExceptionsOn", StdoutClosedWithExceptionsOn},
        {"SamplingThreadCannotBeCreated", SamplingThreadCannotBeCreated},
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
