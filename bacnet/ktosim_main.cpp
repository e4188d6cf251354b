// ktosim: runs the BACnet/IP simulator until SIGINT, SIGTERM or SIGHUP.

#include <signal.h>

#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bacnet_simulator.h"
#include "bbmd.h"
#include "device_address.h"
#include "interface_broadcast.h"
#include "router.h"
#include "cli/tool_command_line.h"
#include "fault_schedule.h"

namespace {

using bacnet::BacnetSimulator;
using bacnet::PointFaultSetting;

// Passed to CLI::App in main as the program's description. It is written by hand, so a change to
// the lines printEndpoints prints, or to an option's name or meaning in addOptions, has to be
// repeated here.
const char* const kDescription =
    "Serves present-value (property 85) of analog-input 3000367..3000370 as\n"
    "REAL over BACnet/IP until interrupted:\n"
    "  3000367  constant 21.5\n"
    "  3000368  ramp 10 + 0.5/s\n"
    "  3000369  sine 50 + 5 sin(2 pi t / 60 s)\n"
    "  3000370  ramp 100 - 0.25/s\n"
    "with every property BACnet requires of an analog input (object-name,\n"
    "units, status-flags, event-state, out-of-service, reliability, property-list),\n"
    "and a device object that answers Who-Is (also when broadcast to the --bind\n"
    "interface's broadcast address) with I-Am, and serves every property BACnet\n"
    "requires of a device.\n"
    "With --devices N, N such devices, each on a port of its own (from --port\n"
    "up), with its own device instance (from --device-instance up) and its own\n"
    "values (device k serves those of the first raised by k).\n"
    "Prints \"ktosim: serving on ADDRESS:PORT\" once it listens; with --devices N,\n"
    "one line \"ktosim: serving on ADDRESS:PORT (device INSTANCE)\" per device.\n"
    "\n"
    "It also plays the network around its devices. On loopback a broadcast\n"
    "reaches one port only, so each port counts as a B/IP network of its own.\n"
    "With --bbmd HOST:PORT a BBMD listens there for the network of the devices\n"
    "served: it accepts foreign devices (or refuses them, --refuse-foreign), has\n"
    "the peers of --bdt in its broadcast-distribution table, and passes\n"
    "broadcasts on as Forwarded-NPDU naming the device or foreign device they\n"
    "came from. With --route NET the devices sit on network NET behind a router\n"
    "on --bind:--port, with MACs 1..N: it answers Who-Is for them with SNET/SADR,\n"
    "passes on requests addressed to them with DNET/DADR, answers\n"
    "Who-Is-Router-To-Network, and prints \"ktosim: serving on\n"
    "ADDRESS:PORT/NET:MAC (device INSTANCE)\" per device.";

// The command line as parsed: addOptions ties the options to these members, and each initializer
// is the value that stands when its option is absent. The help texts state several of these
// defaults in words, so the two have to change together.
struct Arguments {
    std::string bind = "127.0.0.1";
    // Wider than a port needs, so usageProblem can add the device count and see a sum past 65535;
    // main narrows it to 16 bits only after the checks.
    unsigned int port = bacnet::kDefaultPort;
    unsigned int devices = 1;
    // Empty means the values run with time; a given number, 0 included, freezes them at that
    // moment.
    std::optional<double> at;
    std::vector<PointFaultSetting> faults;
    bacnet::DeviceObject device;
    std::string bbmd;
    std::vector<std::string> bdt;
    bool refuseForeign = false;
    unsigned int route = 0;  // 0: no router
    bool journal = false;
};

// Used only to validate: the parsed endpoint is dropped, and main parses the same text again when
// it sets up the BBMD.
const auto kEndpoint = [](const std::string& text) { bacnet::parseEndpoint(text); };

// Built at run time because the fault kinds and point states come from faultKindsHelp and
// pointStateFaultHelp; the text around them is fixed.
std::string faultFooter()
{
    return "Faults (--fault [DEVICE:]INSTANCE=KIND[:SECONDS], repeatable): the point\n"
           "INSTANCE of the device with instance DEVICE, or of every device; KIND is one of\n" +
           bacnet::faultKindsHelp() +
           ";\n"
           "SECONDS is how long the fault lasts after the start (default: until the\n"
           "end). A delay holds each answer back 10 s; non-real answers an Unsigned;\n" +
           bacnet::pointStateFaultHelp() + "\n"
           "\n"
           "Exit status: 0 when stopped by a signal, 1 on an error, 2 on a usage error.";
}

// The options keep references to the members of arguments, so arguments must stay alive until
// parsing is over. The checks here judge one value at a time; rules that involve several options
// are in usageProblem.
void addOptions(CLI::App& app, Arguments& arguments)
{
    app.add_option("--bind", arguments.bind, "IPv4 address to listen on (default 127.0.0.1)")
        ->type_name("ADDRESS")
        ->check(kto::checkedBy([](const std::string& text) {
            // CLI11 takes an empty string from a check as acceptance and other text as the error
            // to show, so the exception's message becomes the usage error. The parsed address
            // itself is dropped.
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
    // The lower limit of 1 matters beyond this option: usageProblem computes first + devices - 1,
    // which would fall below first for 0 devices.
    app.add_option("--devices", arguments.devices,
                   "how many devices to serve, each on its own port, 1..100000 (default 1)")
        ->type_name("N")
        ->check(kto::wholeNumberIn(1, bacnet::BacnetSimulator::kMaxDevices));
    app.add_option("--at", arguments.at, "serve the values of that moment instead of running time")
        ->type_name("SECONDS")
        ->check(kto::realNumber());
    // The largest instance allowed is one below the wildcard, since a device cannot own the number
    // that requests use to mean whichever device answers.
    app.add_option("--device-instance", arguments.device.instance,
                   "the (first) device object's instance, 0..4194302 (default 3000000)")
        ->type_name("N")
        ->check(kto::wholeNumberIn(0, bacnet::kWildcardDeviceInstance - 1));
    app.add_option("--device-name", arguments.device.name,
                   "the device object's object-name (default ktosim)")
        ->type_name("TEXT");
    app.add_option("--vendor-id", arguments.device.vendorId,
                   "the vendor id its I-Am announces, 0..65535 (default 0)")
        ->type_name("N")
        ->check(kto::wholeNumberIn(0, 65535));
    app.add_option("--bbmd", arguments.bbmd,
                   "also run a BBMD at HOST:PORT for the network of the devices served")
        ->type_name("HOST:PORT")
        ->check(kto::parsedBy(kEndpoint));
    app.add_option("--bdt", arguments.bdt,
                   "with --bbmd: a peer BBMD of its broadcast-distribution table (repeatable)")
        ->type_name("HOST:PORT")
        ->check(kto::parsedBy(kEndpoint));
    app.add_flag("--refuse-foreign", arguments.refuseForeign,
                 "with --bbmd: refuse every foreign device's registration (NAK 0x0030)");
    // 0 is refused here, which keeps it free to mean "no router" in Arguments::route.
    app.add_option("--route", arguments.route,
                   "put the devices on network NET, 1..65534, behind a router on --bind:--port, "
                   "with MACs 1..N (--devices at most 255)")
        ->type_name("NET")
        ->check(kto::wholeNumberIn(1, 65534));
    app.add_flag("--journal", arguments.journal,
                 "print a line for each message the BBMD or the router passes on");
    // Each text is parsed twice: first by the check below, which only yields an error message,
    // then by this callback, which appends the setting to arguments.faults. The order given on the
    // command line is kept.
    app.add_option_function<std::vector<std::string>>(
           "--fault",
           [&arguments](const std::vector<std::string>& texts) {
               for (const auto& text : texts)
                   arguments.faults.push_back(bacnet::parsePointFaultSetting(text));
           },
           "give a point a fault (see below)")
        ->type_name("[DEVICE:]INSTANCE=KIND[:SECONDS]")
        ->check(kto::checkedBy([](const std::string& text) {
            try {
                bacnet::parsePointFaultSetting(text);
                return std::string();
            } catch (const std::invalid_argument& error) {
                return std::string(error.what());
            }
        }));
}

// Why the devices do not fit or a fault names a device that is not served;
// empty when all is well.
std::string usageProblem(const Arguments& arguments)
{
    // Instances are consecutive: --device-instance 3000000 with --devices 3 gives first 3000000
    // and last 3000002.
    const std::uint32_t first = arguments.device.instance;
    const std::uint32_t last = first + arguments.devices - 1;
    // The range check on --device-instance covers the first device only. 4194302 with one device
    // passes, while with two the last would be 4194303, the wildcard, and is refused here.
    if (last >= bacnet::kWildcardDeviceInstance)
        return "--device-instance: with --devices " + std::to_string(arguments.devices) +
               " the last device's instance would pass " +
               std::to_string(bacnet::kWildcardDeviceInstance - 1);
    // A MAC is a single octet counted from 1, so device 256 would wrap to 0 when printEndpoints
    // casts its number to 8 bits.
    if (arguments.route != 0 && arguments.devices > 255)
        return "--route: a network has MACs 1..255, not " + std::to_string(arguments.devices);
    if (arguments.route != 0 && !arguments.bbmd.empty())
        return "--route and --bbmd: give one; a router's port is a network of its own";
    // Both options only change the BBMD, so without one they would have no effect. When both are
    // given, the message names --bdt.
    if ((!arguments.bdt.empty() || arguments.refuseForeign) && arguments.bbmd.empty())
        return std::string(arguments.bdt.empty() ? "--refuse-foreign" : "--bdt") +
               " goes with --bbmd";
    // Only a fixed starting port can run out of range: with --route the devices sit at free ports,
    // and port 0 leaves the choice to the system. From 47808, 17728 devices just fit, as 47808 +
    // 17728 - 1 = 65535.
    if (arguments.route == 0 && arguments.port != 0 &&
        arguments.port + arguments.devices - 1 > 65535)
        return "--port: with --devices " + std::to_string(arguments.devices) +
               " the last device's port would pass 65535";
    for (const PointFaultSetting& fault : arguments.faults) {
        // A fault without a device applies to every device served, so there is nothing to check
        // for it.
        if (fault.device && (*fault.device < first || *fault.device > last))
            return "--fault: no device " + std::to_string(*fault.device) + " is served (devices " +
                   std::to_string(first) +
                   (arguments.devices > 1 ? ".." + std::to_string(last) : std::string()) + ")";
    }
    return std::string();
}

// A null router means the devices are reached directly at their own ports; network is used only
// with a router.
void printEndpoints(const BacnetSimulator& simulator, const bacnet::Router* router,
                    std::uint16_t network)
{
    if (router) {
        // Index 0 is shown as MAC 1, index 1 as MAC 2 and so on. usageProblem has limited routed
        // devices to 255, so the cast to one octet keeps the number.
        for (std::size_t index = 0; index < simulator.deviceCount(); ++index) {
            const bacnet::DeviceAddress address(
                router->endpoint(),
                bacnet::NetworkAddress{network, {static_cast<std::uint8_t>(index + 1)}});
            std::cout << "ktosim: serving on " << address.text() << " (device "
                      << simulator.device(index).instance << ")\n";
        }
        std::cout << std::flush;
        return;
    }
    // A single device gets the short line without an instance, as the description promises;
    // programs that wait for this line depend on its form.
    if (simulator.deviceCount() == 1) {
        std::cout << "ktosim: serving on " << simulator.endpoint().text() << std::endl;
        return;
    }
    for (std::size_t index = 0; index < simulator.deviceCount(); ++index)
        std::cout << "ktosim: serving on " << simulator.endpoint(index).text() << " (device "
                  << simulator.device(index).instance << ")\n";
    // Flushed once after the loop rather than per line. The flush is needed because main soon
    // blocks in sigwait, and lines written to a pipe could otherwise stay in the buffer for the
    // whole run.
    std::cout << std::flush;
}

}  // namespace

// Checks the command line, then blocks the stop signals, builds the simulator, the faults and the
// optional router or BBMD, announces them and sleeps until a signal arrives. Usage problems return
// kExitUsage before a socket is opened; exceptions thrown from the setup on are turned into a
// failure status.
int main(int argc, char** argv)
{
    CLI::App app(kDescription, "ktosim");
    kto::addCommonFlags(app);
    Arguments arguments;
    addOptions(app, arguments);
    app.footer(faultFooter());
    // A status means the run ends here, with that value as exit status; without one, arguments is
    // filled in and the run goes on.
    if (const auto status = kto::parseCommandLine(app, argc, argv)) return *status;
    if (const std::string problem = usageProblem(arguments); !problem.empty()) {
        std::cerr << "ktosim: " << problem << "\n(ktosim --help lists the options)\n";
        return kto::kExitUsage;
    }

    BacnetSimulator::Options options;
    options.bindAddress = arguments.bind;
    options.port = static_cast<std::uint16_t>(arguments.port);
    // Behind a router the devices sit at free ports that only the router uses.
    if (arguments.route != 0) {
        // The port from the command line is not lost: it goes to the router's own address further
        // down.
        options.port = 0;
        options.receiveBroadcasts = false;
    }
    options.device = arguments.device;
    options.devices = arguments.devices;
    // The clock returns the same moment at each call, so ramps and sine stand still. It holds a
    // copy of the number and does not depend on arguments.
    if (arguments.at) {
        const double at = *arguments.at;
        options.clock = [at] { return at; };
    }

    // Blocked before the serving thread starts, so only sigwait sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    for (const int number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stopSignals, number);
    // A new thread inherits the mask of the thread that creates it, so this has to come before the
    // simulator is constructed. A stop signal that arrives during setup stays pending, and sigwait
    // picks it up at once.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    try {
        // Declaration order matters in this block, as destruction runs backwards: the BBMD and
        // router go first, then the journal and its mutex, then the faults, and last the simulator
        // that the fault callback refers to.
        BacnetSimulator simulator(options);
        // The lookup result is dereferenced directly, which relies on the instance being served;
        // usageProblem has already turned away faults that name another device.
        bacnet::FaultSchedule faults(simulator, arguments.faults, [&simulator](std::uint32_t instance) {
            return *simulator.deviceWithInstance(instance);
        });
        // Keeps journal lines whole when they are written from more than one thread. The journal
        // function refers to it, so it must outlive whatever holds a copy of that function.
        std::mutex journalLines;
        // Stays empty without --journal, and is handed to the router and the BBMD in that state
        // too.
        std::function<void(const std::string&)> journal;
        if (arguments.journal)
            journal = [&journalLines](const std::string& line) {
                std::lock_guard<std::mutex> lock(journalLines);
                std::cout << "ktosim: " << line << std::endl;
            };
        // Read back from the simulator instead of being computed from --port, because with port 0
        // or behind a router the numbers are known only once the sockets are bound.
        std::vector<bacnet::Endpoint> devices;
        for (std::size_t index = 0; index < simulator.deviceCount(); ++index)
            devices.push_back(simulator.endpoint(index));
        std::unique_ptr<bacnet::Router> router;
        if (arguments.route != 0) {
            bacnet::Endpoint at = bacnet::parseHost(arguments.bind);
            at.port = static_cast<std::uint16_t>(arguments.port);
            bacnet::Router::Options routing;
            routing.address = at;
            const auto broadcast = bacnet::interfaceBroadcastAddress(at.address);
            if (broadcast && at.port != 0)
                routing.broadcast = bacnet::Endpoint{*broadcast, at.port};
            routing.network = static_cast<std::uint16_t>(arguments.route);
            routing.devices = devices;
            routing.journal = journal;
            router = std::make_unique<bacnet::Router>(routing);
        }
        std::unique_ptr<bacnet::Bbmd> bbmd;
        if (!arguments.bbmd.empty()) {
            bacnet::Bbmd::Options bbmdOptions;
            bbmdOptions.address = bacnet::parseEndpoint(arguments.bbmd);
            for (const std::string& peer : arguments.bdt)
                bbmdOptions.peers.push_back(bacnet::parseEndpoint(peer));
            bbmdOptions.devices = devices;
            bbmdOptions.acceptForeignDevices = !arguments.refuseForeign;
            bbmdOptions.journal = journal;
            bbmd = std::make_unique<bacnet::Bbmd>(bbmdOptions);
        }
        // Printed only after the simulator and the router or BBMD have been constructed, so a
        // script may take the line as the sign to start. If one of them throws, no "serving on"
        // line appears.
        printEndpoints(simulator, router.get(), static_cast<std::uint16_t>(arguments.route));
        if (bbmd)
            std::cout << "ktosim: BBMD on " << bbmd->endpoint().text()
                      << (arguments.refuseForeign ? ", refusing foreign devices" : "") << std::endl;
        int received = 0;
        // Which of the three signals came makes no difference: each leads to kExitOk, after the
        // objects above are destroyed at the end of the block.
        sigwait(&stopSignals, &received);
    } catch (const std::exception& error) {
        return kto::failure("ktosim", error.what());
    }
    return kto::kExitOk;
}
