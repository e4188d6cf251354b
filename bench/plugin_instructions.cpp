// The plug-in's own instructions per sampling round, host calls excluded,
// against a minimal reference that makes the same host calls and writes the
// same lines with snprintf. Counted with callgrind, so the figures are
// deterministic; a round here is one complete pass (five lines, four
// exchanges) and its round completion, the 5-second wait excluded.
//
// Each side runs with 1 round and with 11 rounds; the difference divided by
// 10 is the steady-state round, free of one-time costs (first use of the
// stream, lazy initialisations). The first round is printed apart. A third
// side runs two devices whose rounds fall in the same second, as a host's
// devices do, so that they share the local time of their stamps. The
// plug-in's first pass runs beside the host's InitSetting and may meet it on
// a lock: valgrind's fair scheduling hands its lock over in a fixed order, so
// that the count does not depend on the machine's timing.
//
// Usage: plugin_instructions [PLUGIN]     measures PLUGIN (default: the built
//                                         plug-in) and the reference, prints the figures
//        plugin_instructions --workload plugin|plugin2|reference ROUNDS PLUGIN   one side, for callgrind
//        plugin_instructions --emulated QEMU NM SELF PLUGIN   the plug-in's rounds in SELF, this
//                                         program built for another processor, under QEMU
//                                         (scripts/plugin-instructions.sh)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/thread/lock_types.hpp>
#include <dlfcn.h>
#include <json/value.h>

#include "driver/PointTable.h"
#include "guest_trace.h"
#include "host/KtoBacNetDevice.h"
#include "host/Provider.h"
#include "host/ttime.h"
#include "hostsim/device_state.h"

namespace {

constexpr int kSides = 3;
// Rounds of the long run; the short one has 1.
constexpr int kRounds = 11;

using GetProviders = std::vector<std::shared_ptr<Provider>> (*)();

// Values of the usual forms: a fraction, six digits cut, a negative, an exponent form.
constexpr float kValues[4] = {21.5f, 3.14159274f, -0.25f, 1048576.0f};

// Host operations reached during a pass and its round; callgrind stops
// counting on their entry and resumes on their exit.
const char* const kHostCalls[] = {
    "KtoBacNetDevice::Send_Read_Property_Request_Address*",
    "KtoBacNetDevice::Receive*",
    "KtoVDevice::SendSP*",
    "KtoVDevice::Reset*",
    "KtoVDevice::DoBatchCheckThreshold*",
    "KtoVDevice::SaveDeviceHistory*",
    "get_ttime*",
};

void ScriptRounds(KtoVDevice& device, int rounds)
{
    auto state = hostsim::stateOf(&device);
    for (int round = 0; round < rounds; ++round)
        for (float value : kValues) state->script().push(hostsim::ScriptStep::answer(value));
}

Json::Value Config()
{
    Json::Value config(Json::objectValue);
    config["address"] = "127.0.0.1";
    return config;
}

// Waits until just past the start of a wall-clock second, so that the
// rounds of two devices, which start together and keep their 5-second
// cadence, fall within one second each time.
void StartOfASecond()
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const auto next = time_point_cast<seconds>(now) + seconds(1) + milliseconds(20);
    std::this_thread::sleep_until(next);
}

// The first write to standard output allocates its buffer: done here, so
// that it falls on no counted thread, whichever thread would write first.
void FirstOutput()
{
    std::cout << "plugin_instructions workload" << std::endl;
}

void RunPlugin(int rounds, int devices, const char* plugin)
{
    FirstOutput();
    void* handle = dlopen(plugin, RTLD_NOW | RTLD_LOCAL);
    if (!handle) throw std::runtime_error(std::string("dlopen: ") + dlerror());
    if (const char* map = std::getenv("KTO_LOAD_MAP")) guest_trace::WriteLoadMap(map);
    auto getProviders = reinterpret_cast<GetProviders>(dlsym(handle, "get_providers"));
    if (!getProviders) throw std::runtime_error("get_providers not exported");
    auto providers = getProviders();
    auto* provider = dynamic_cast<KtoSocketDeviceProvider*>(providers.at(0).get());
    if (!provider) throw std::runtime_error("provider is not a KtoSocketDeviceProvider");

    std::vector<std::unique_ptr<KtoSocketDevice>> made;
    for (int d = 0; d < devices; ++d) {
        made.emplace_back(provider->create());
        ScriptRounds(*made.back(), rounds);
        made.back()->Init(std::weak_ptr<KtoController>(), 5156, Config());
    }
    Json::Value settings(Json::objectValue);
    settings["appSetting"]["b_mode"] = "0";
    if (devices > 1) StartOfASecond();
    for (auto& device : made) device->InitSetting(settings);
    const auto timeout = std::chrono::seconds(10 * rounds);
    for (auto& device : made)
        if (!hostsim::stateOf(device.get())->journal.waitForCount("SaveDeviceHistory",
                                                                  static_cast<std::size_t>(rounds), timeout))
            throw std::runtime_error("the plug-in did not complete its rounds");
}

// The least device that does what one pass and its round must do.
class ReferenceDevice : public KtoBacNetDevice {
public:
    int LoadFromCache(const unsigned char*, int) override { return 0; }
    void RoundDone() override {}

    unsigned char record[27] = {};
};

void WriteLine(const char* text, int length)
{
    std::fwrite(text, 1, static_cast<std::size_t>(length), stdout);
    std::fflush(stdout);
}

}  // namespace

// Not in an unnamed namespace and never inlined: callgrind counts from its
// entry to its exit.
__attribute__((noinline)) void reference_pass(ReferenceDevice& device)
{
    char line[128];
    WriteLine("hzqr_tvkprobe3::RefreshStatus\n", 31);
    float values[4];
    for (int index = 0; index < 4; ++index) {
        boost::unique_lock<boost::mutex> exchange(device.bacnetMutex_);
        if (device.Send_Read_Property_Request_Address(OBJECT_ANALOG_INPUT,
                                                      static_cast<unsigned int>(kPointInstances[index]),
                                                      PROP_PRESENT_VALUE, BACNET_ARRAY_ALL) == 0 ||
            device.Receive() == 0)
            return;
        values[index] = device.presentValue_;
        WriteLine(line, std::snprintf(line, sizeof line, "%s get 0 %d value:%g\n",
                                      device.peerAddress_.c_str(), kPointInstances[index],
                                      static_cast<double>(values[index])));
    }
    std::memcpy(device.record + 4, values, sizeof values);
    device.dataReady_ = true;
    device.collectTime_ = boost::posix_time::second_clock::local_time();
    const ttime stamp = get_ttime(device.collectTime_);
    std::memcpy(device.record + 20, &stamp, sizeof stamp);
    device.SendSP(5156, device.record, sizeof device.record, false);
    device.Reset();
    device.roundState_ = 1;
    device.alarmFlag_ = false;
    WriteLine(line, std::snprintf(line, sizeof line, "rvSize is %zu\n", device.ruleValues_.size()));
    device.alarmFlag_ = device.DoBatchCheckThreshold(device.ruleValues_) || device.alarmFlag_;
    device.SaveDeviceHistory(device.record, sizeof device.record);
    device.ruleValues_.clear();
}

namespace {

void RunReference(int rounds)
{
    FirstOutput();
    ReferenceDevice device;
    ScriptRounds(device, rounds);
    device.Init(std::weak_ptr<KtoController>(), 5156, Config());
    std::thread sampling([&] {
        for (int round = 0; round < rounds; ++round) reference_pass(device);
    });
    sampling.join();
}

// Instructions callgrind counted, from the "totals:" line of its output.
long long Measure(const std::string& self, const std::string& plugin, const std::string& side, int rounds)
{
    const std::string out = std::string(WORK_DIR) + "/callgrind." + side + "." + std::to_string(rounds);
    std::string command = "LD_BIND_NOW=1 valgrind --tool=callgrind --fair-sched=yes --collect-atstart=no --callgrind-out-file=" +
                          out + " --toggle-collect='" +
                          (side == "reference" ? "reference_pass*" : "hzqr_tvkprobe3::do_sample*") + "'";
    for (const char* call : kHostCalls) command += std::string(" --toggle-collect='") + call + "'";
    command += " " + self + " --workload " + side + " " + std::to_string(rounds) + " '" + plugin + "' >/dev/null 2>" +
               out + ".log";
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("callgrind run failed: " + command + " (see " + out + ".log)");
    std::ifstream in(out);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("totals:", 0) == 0) return std::stoll(line.substr(7));
    throw std::runtime_error("no totals in " + out);
}

// The same rounds of the plug-in built for another processor, under
// qemu-user: the log of every executed guest instruction, counted by
// guest_trace. Returns the rounds of every sampling thread.
guest_trace::Rounds MeasureEmulated(const std::string& qemu, const std::string& nm, const std::string& self,
                                    const std::string& plugin, const std::string& side, int rounds)
{
    const std::string out = std::string(WORK_DIR) + "/emulated." + side;
    const std::string trace = out + ".trace", map = out + ".map";
    std::remove(map.c_str());
    const std::string command = qemu + " -L / -singlestep -d exec,nochain -D '" + trace + "' -E KTO_LOAD_MAP='" + map +
                                "' -E LD_BIND_NOW=1 '" + self + "' --workload " + side + " " + std::to_string(rounds) +
                                " '" + plugin + "' >/dev/null 2>" + out + ".log";
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("emulated run failed: " + command + " (see " + out + ".log)");
    std::vector<std::string> hostOperations;
    for (const char* call : kHostCalls) {
        std::string name = call;
        name.back() = '(';
        hostOperations.push_back(name);
    }
    auto counted = guest_trace::Count(trace, map, nm, hostOperations);
    std::remove(trace.c_str());
    return counted;
}

// Prints one side's emulated figures: the first round and the mean of the
// others, of the plug-in's own work and of the host's operations.
void PrintEmulated(const char* what, const guest_trace::Rounds& counted, int rounds)
{
    long long own = 0, host = 0, firstOwn = 0, firstHost = 0;
    for (const auto& thread : counted.threads) {
        if (static_cast<int>(thread.size()) != rounds)
            throw std::runtime_error("a sampling thread made " + std::to_string(thread.size()) + " rounds, not " +
                                     std::to_string(rounds));
        firstOwn += thread[0].own;
        firstHost += thread[0].host;
        for (int r = 1; r < rounds; ++r) {
            own += thread[static_cast<std::size_t>(r)].own;
            host += thread[static_cast<std::size_t>(r)].host;
        }
    }
    std::printf("  %s: %lld per round (first round %lld); host operations %lld per round, taken off (first %lld)\n",
                what, own / (rounds - 1), firstOwn, host / (rounds - 1), firstHost);
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        if (argc == 5 && std::string(argv[1]) == "--workload") {
            const int rounds = std::stoi(argv[3]);
            if (std::string(argv[2]) == "plugin")
                RunPlugin(rounds, 1, argv[4]);
            else if (std::string(argv[2]) == "plugin2")
                RunPlugin(rounds, 2, argv[4]);
            else
                RunReference(rounds);
            return 0;
        }
        if (argc == 6 && std::string(argv[1]) == "--emulated") {
            auto one = std::async(std::launch::async, MeasureEmulated, argv[2], argv[3], argv[4], argv[5], "plugin",
                                  kRounds);
            auto two = std::async(std::launch::async, MeasureEmulated, argv[2], argv[3], argv[4], argv[5], "plugin2",
                                  kRounds);
            const auto oneDevice = one.get(), twoDevices = two.get();
            std::printf("plugin_instructions: guest instructions per round under %s, host calls taken off "
                        "(rounds 2 to %d of one run)\n",
                        argv[2], kRounds);
            PrintEmulated("plug-in", oneDevice, kRounds);
            PrintEmulated("two devices, rounds in the same second, both", twoDevices, kRounds);
            return 0;
        }
        if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
            std::fprintf(stderr, "usage: %s [PLUGIN] | --emulated QEMU NM SELF PLUGIN\n", argv[0]);
            return 2;
        }
        const std::string self = argv[0];
        const std::string plugin = argc == 2 ? argv[1] : PLUGIN_PATH;
        const char* sides[kSides] = {"plugin", "plugin2", "reference"};
        // [side][1 round, kRounds rounds], all run at once.
        std::future<long long> runs[kSides][2];
        for (int s = 0; s < kSides; ++s)
            for (int r = 0; r < 2; ++r)
                runs[s][r] = std::async(std::launch::async, Measure, self, plugin, sides[s], r == 0 ? 1 : kRounds);
        long long perRound[kSides], first[kSides];
        for (int s = 0; s < kSides; ++s) {
            first[s] = runs[s][0].get();
            perRound[s] = (runs[s][1].get() - first[s]) / (kRounds - 1);
        }
        std::printf("plugin_instructions: instructions per round, host calls excluded (callgrind, (%d - 1) / %d rounds)\n",
                    kRounds, kRounds - 1);
        std::printf("  plug-in:   %lld per round (first round %lld)\n", perRound[0], first[0]);
        std::printf("  two devices, rounds in the same second: %lld per round of both, %lld per device (first round %lld)\n",
                    perRound[1], perRound[1] / 2, first[1]);
        std::printf("  reference: %lld per round (first round %lld)\n", perRound[2], first[2]);
        std::printf("  ratio plug-in/reference: %.2f (aim <= 1.5); plug-in absolute aim <= 7000\n",
                    static_cast<double>(perRound[0]) / static_cast<double>(perRound[2]));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "plugin_instructions: %s\n", error.what());
        return 1;
    }
    return 0;
}
