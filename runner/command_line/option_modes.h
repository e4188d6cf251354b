#pragma once

#include <optional>
#include <string>

#include <CLI/App.hpp>

namespace ktohost {

// What one ktohost command line does. A run is told apart by where its
// device is: the built-in simulator, HOST:PORT, or a device found by Who-Is;
// or its devices are those of a site file.
enum class Mode : unsigned {
    SimulatorRun = 1u << 0,
    PeerRun = 1u << 1,
    WhoIsRun = 1u << 2,
    Discover = 1u << 3,
    CheckSettings = 1u << 4,
    HistoryDump = 1u << 5,
    SiteRun = 1u << 6,
    ReadBdt = 1u << 7,
    ReadFdt = 1u << 8,
};

// A set of modes.
using Modes = unsigned;
constexpr Modes operator|(Mode a, Mode b) { return static_cast<Modes>(a) | static_cast<Modes>(b); }
constexpr Modes operator|(Modes a, Mode b) { return a | static_cast<Modes>(b); }
constexpr Modes kAnyRun = Mode::SimulatorRun | Mode::PeerRun | Mode::WhoIsRun;
// Every run, a site's included.
constexpr Modes kEveryRun = kAnyRun | Mode::SiteRun;

// The modes an option of ktohost belongs to; nothing for an option that has
// no row (every option has one: a test holds the table to the options).
std::optional<Modes> modesOf(const std::string& option);

// One mode per command line. Empty when every option given on app belongs
// to the mode it asks for, else why not: "--rounds belongs to a run, not to
// --discover". run is the kind of run the command line asks for when it
// names no other mode.
std::string modeProblem(const CLI::App& app, Mode run);

}  // namespace ktohost
