#pragma once

#include <string>

#include <CLI/App.hpp>

#include "commissioning.h"

namespace ktohost {

// ktohost's commissioning options: --discover (with --bind, --broadcast,
// --timeout, --range, --expect-units, --emit-site, --site-settings, --json;
// the --peer values and --csv are the runner's), --prefer for a --peer
// device:INSTANCE, and --check-settings (with --ini).
struct CommissioningOptions {
    bool discover = false;
    bool json = false;
    DiscoverRequest request;
    std::string checkSettings;
    std::string iniDir = "./ini";
};

void addCommissioningOptions(CLI::App& app, CommissioningOptions& options);

}  // namespace ktohost
