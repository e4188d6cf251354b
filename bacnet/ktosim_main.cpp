// ktosim: runs the BACnet/IP simulator until SIGINT or SIGTERM.

#include <signal.h>

#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string>

#include "bacnet_simulator.h"
#include "whole_number.h"

namespace {

using bacnet::BacnetSimulator;

const char* const kUsage =
    "usage: ktosim [--bind ADDRESS] [--port PORT] [--at SECONDS] [--help]\n"
    "\n"
    "Serves present-value (property 85) of analog-input 3000367..3000370 as\n"
    "REAL over BACnet/IP until interrupted:\n"
    "  3000367  constant 21.5\n"
    "  3000368  ramp 10 + 0.5/s\n"
    "  3000369  sine 50 + 5 sin(2 pi t / 60 s)\n"
    "  3000370  ramp 100 - 0.25/s\n"
    "\n"
    "  --bind ADDRESS  IPv4 address to listen on (default 127.0.0.1)\n"
    "  --port PORT     UDP port, 0 for a free one (default 47808)\n"
    "  --at SECONDS    serve the values of that moment instead of running time\n"
    "  --help          show this text\n"
    "\n"
    "Prints \"ktosim: serving on ADDRESS:PORT\" once it listens.\n";

struct Arguments {
    BacnetSimulator::Options options;
    bool help = false;
};

double numberArgument(const std::string& name, const std::string& text)
{
    const auto value = hostsim::WholeNumber(text);
    if (!value) throw std::invalid_argument(name + " needs a number, got \"" + text + "\"");
    return *value;
}

Arguments parseArguments(int argc, char** argv)
{
    Arguments arguments;
    arguments.options.port = bacnet::kDefaultPort;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "--help" || flag == "-h") {
            arguments.help = true;
            continue;
        }
        if (flag != "--bind" && flag != "--port" && flag != "--at")
            throw std::invalid_argument("unknown option " + flag);
        if (i + 1 >= argc) throw std::invalid_argument(flag + " needs a value");
        const std::string value = argv[++i];
        if (flag == "--bind") {
            arguments.options.bindAddress = value;
        } else if (flag == "--port") {
            const double port = numberArgument(flag, value);
            if (port < 0 || port > 65535 || port != static_cast<int>(port))
                throw std::invalid_argument("--port needs an integer in 0..65535");
            arguments.options.port = static_cast<std::uint16_t>(port);
        } else {
            const double at = numberArgument(flag, value);
            arguments.options.clock = [at] { return at; };
        }
    }
    return arguments;
}

}  // namespace

int main(int argc, char** argv)
{
    Arguments arguments;
    try {
        arguments = parseArguments(argc, argv);
    } catch (const std::invalid_argument& error) {
        std::cerr << "ktosim: " << error.what() << "\n" << kUsage;
        return 2;
    }
    if (arguments.help) {
        std::cout << kUsage;
        return 0;
    }

    // Blocked before the serving thread starts, so only sigwait sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    try {
        BacnetSimulator simulator(arguments.options);
        std::cout << "ktosim: serving on " << simulator.endpoint().text() << std::endl;
        int received = 0;
        sigwait(&stopSignals, &received);
    } catch (const std::exception& error) {
        std::cerr << "ktosim: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
