#pragma once

#include <string>

#include <CLI/App.hpp>

#include "commissioning.h"

namespace ktohost {

// ktohost's commissioning options: --discover (with --bind, --broadcast,
// --timeout; the --peer values are the runner's), and --check-settings
// (with --ini).
struct CommissioningOptions {
    bool discover = false;
    DiscoverRequest request;
    std::string checkSettings;
    std::string iniDir = "./ini";
};

void addCommissioningOptions(CLI::App& app, CommissioningOptions& options);

}  // namespace ktohost
