// ktosim: runs the BACnet/IP simulator until SIGINT, SIGTERM or SIGHUP.

#include <signal.h>

#include <iostream>
#include <string>
#include <vector>

#include "bacnet_simulator.h"
#include "cli/tool_command_line.h"
#include "fault_schedule.h"

namespace {

using bacnet::BacnetSimulator;
using bacnet::PointFaultSetting;

const char* const kDescription =
    "Serves present-value (property 85) of analog-input 3000367..3000370 as\n"
    "REAL over BACnet/IP until interrupted:\n"
    "  3000367  constant 21.5\n"
    "  3000368  ramp 10 + 0.5/s\n"
    "  3000369  sine 50 + 5 sin(2 pi t / 60 s)\n"
    "  3000370  ramp 100 - 0.25/s\n"
    "with their object-name and units, and a device object that answers Who-Is\n"
    "(also when broadcast to the --bind interface's broadcast address) with I-Am,\n"
    "and serves its object-name.\n"
    "Prints \"ktosim: serving on ADDRESS:PORT\" once it listens.";

struct Arguments {
    std::string bind = "127.0.0.1";
    unsigned int port = bacnet::kDefaultPort;
    std::optional<double> at;
    std::vector<PointFaultSetting> faults;
    bacnet::DeviceObject device;
};

std::string faultFooter()
{
    return "Faults (--fault INSTANCE=KIND[:SECONDS], repeatable): KIND is one of\n  " +
           bacnet::faultKindList() +
           ";\n"
           "SECONDS is how long the fault lasts after the start (default: until the\n"
           "end). A delay holds each answer back 10 s; non-real answers an Unsigned.\n"
           "\n"
           "Exit status: 0 when stopped by a signal, 1 on an error, 2 on a usage error.";
}

void addOptions(CLI::App& app, Arguments& arguments)
{
    app.add_option("--bind", arguments.bind, "IPv4 address to listen on (default 127.0.0.1)")
        ->type_name("ADDRESS")
        ->check(kto::checkedBy([](const std::string& text) {
            try {
                bacnet::parseHost(text);
                return std::string();
            } catch (const std::invalid_argument& error) {
                return std::string(error.what());
            }
        }));
    app.add_option("--port", arguments.port, "UDP port, 0 for a free one (default 47808)")
        ->type_name("PORT")
        ->check(kto::wholeNumberIn(0, 65535));
    app.add_option("--at", arguments.at, "serve the values of that moment instead of running time")
        ->type_name("SECONDS")
        ->check(kto::realNumber());
    app.add_option("--device-instance", arguments.device.instance,
                   "the device object's instance, 0..4194303 (default 3000000)")
        ->type_name("N")
        ->check(kto::wholeNumberIn(0, bacnet::kMaxInstance));
    app.add_option("--device-name", arguments.device.name,
                   "the device object's object-name (default ktosim)")
        ->type_name("TEXT");
    app.add_option("--vendor-id", arguments.device.vendorId,
                   "the vendor id its I-Am announces, 0..65535 (default 0)")
        ->type_name("N")
        ->check(kto::wholeNumberIn(0, 65535));
    app.add_option_function<std::vector<std::string>>(
           "--fault",
           [&arguments](const std::vector<std::string>& texts) {
               for (const auto& text : texts)
                   arguments.faults.push_back(bacnet::parsePointFaultSetting(text));
           },
           "give a point a fault (see below)")
        ->type_name("INSTANCE=KIND[:SECONDS]")
        ->check(kto::checkedBy([](const std::string& text) {
            try {
                bacnet::parsePointFaultSetting(text);
                return std::string();
            } catch (const std::invalid_argument& error) {
                return std::string(error.what());
            }
        }));
}

}  // namespace

int main(int argc, char** argv)
{
    CLI::App app(kDescription, "ktosim");
    kto::addCommonFlags(app);
    Arguments arguments;
    addOptions(app, arguments);
    app.footer(faultFooter());
    if (const auto status = kto::parseCommandLine(app, argc, argv)) return *status;

    BacnetSimulator::Options options;
    options.bindAddress = arguments.bind;
    options.port = static_cast<std::uint16_t>(arguments.port);
    options.device = arguments.device;
    if (arguments.at) {
        const double at = *arguments.at;
        options.clock = [at] { return at; };
    }

    // Blocked before the serving thread starts, so only sigwait sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    for (const int number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stopSignals, number);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    try {
        BacnetSimulator simulator(options);
        bacnet::FaultSchedule faults(simulator, arguments.faults);
        std::cout << "ktosim: serving on " << simulator.endpoint().text() << std::endl;
        int received = 0;
        sigwait(&stopSignals, &received);
    } catch (const std::exception& error) {
        return kto::failure("ktosim", error.what());
    }
    return kto::kExitOk;
}
