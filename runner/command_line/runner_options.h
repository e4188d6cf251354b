#pragma once

#include <optional>
#include <string>
#include <vector>

#include <CLI/App.hpp>

#include "bacnet/point_fault.h"

namespace ktohost {

// What the command line asks for.
struct RunnerOptions {
    std::string plugin;
    unsigned int devices = 1;
    unsigned int firstDataId = 1;
    // Empty: the built-in simulator. A run reads one (HOST:PORT, or
    // device:INSTANCE found by Who-Is); --discover asks each.
    std::vector<std::string> peers;
    unsigned int apduTimeoutMs = 3000;
    std::string settings;
    std::string site;  // a site file naming each device; empty: none
    unsigned int rounds = 0;
    std::optional<unsigned int> maxFailedPasses;
    std::string history = "./ktohost-history.db";
    std::optional<double> simulatorAt;
    std::vector<bacnet::PointFaultSetting> simulatorFaults;
    bool quiet = false;
    std::string events;  // empty: no events file
    std::string eventsKinds;  // the kinds the events file holds, comma-separated; empty: all
    std::string http;    // where the live page listens; empty: no page
    bool roundTripsPerDevice = false;  // the metrics' round-trip histogram per device
    bool historyDump = false;
    bool csv = false;

    // Failed passes in a row of one device that end the run: the option,
    // or 3 when the run has a number of rounds, or 0 for no limit.
    unsigned int failedPassLimit() const;
};

// Declares ktohost's options on app, to be filled into options by
// app.parse. Checks the form of every value (a --peer must resolve); the
// files named are checked by the caller. defaultPlugin and defaultSettings
// stand where the command line names none.
void addRunnerOptions(CLI::App& app, RunnerOptions& options, const std::string& defaultPlugin,
                      const std::string& defaultSettings);

// Why a peer (HOST:PORT or device:INSTANCE) cannot be read from; empty when
// it can.
std::string peerProblem(const std::string& text);

// The first of examplesDir/settings-mode5.json, -mode3, -mode1 that exists,
// or empty.
std::string defaultSettingsFile(const std::string& examplesDir);

}  // namespace ktohost
