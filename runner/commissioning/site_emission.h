#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "discovery.h"

// ktohost --discover --emit-site FILE: the probes found, as a site file
// that ktohost --site runs and --check-settings accepts.
namespace ktohost {

// Why FILE cannot become a site file whose devices name the settings
// file settings; empty when it can. Nothing is created.
std::string siteEmissionProblem(const std::string& file, const std::string& settings);

// Writes FILE (through a new file beside it, renamed over it): one device
// per probe found, that is per device that gives all four present-values,
// with its instance as data id, its address as peer, its name (escaped)
// as label and settings as its settings file (by its absolute path). An
// instance heard from more than one address is left out, as is everything
// when no probe was found (FILE then stays as it was). Says on err what it
// wrote or left out; throws std::runtime_error naming FILE when it cannot
// write it.
void emitSite(const std::string& file, const std::string& settings,
              const std::vector<FoundDevice>& devices, std::ostream& err);

}  // namespace ktohost
