#pragma once

#include <string>

#include <CLI/App.hpp>

#include "commissioning.h"

namespace ktohost {

// ktohost's commissioning options: --discover (with --bind, --broadcast,
// --timeout, --range, --expect-units, --emit-site, --site-settings, --json;
// the --peer values and --csv are the runner's), --prefer for a --peer
// device:INSTANCE, --bbmd and --bbmd-ttl for either, --read-bdt, --read-fdt,
// and --check-settings (with --ini).
struct CommissioningOptions {
    bool discover = false;
    bool json = false;
    DiscoverRequest request;
    std::string checkSettings;
    std::string readBdt;  // --read-bdt HOST:PORT; empty when not given
    std::string readFdt;  // --read-fdt HOST:PORT; empty when not given
    std::string iniDir = "./ini";
};

void addCommissioningOptions(CLI::App& app, CommissioningOptions& options);

}  // namespace ktohost
