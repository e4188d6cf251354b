#pragma once

#include <string>
#include <vector>

namespace ktohost {

// One device of a site file.
struct SiteDevice {
    unsigned int dataId = 0;
    // HOST:PORT, or device:INSTANCE to find it by Who-Is; empty: a device
    // of the built-in simulator.
    std::string peer;
    // The settings file, relative paths taken from the site file's folder.
    std::string settings;
    std::string label;  // may be empty
};

// A site file: a JSON object {"devices": [...]} naming each device of a run
// (examples/site.schema.json describes it).
struct Site {
    std::string file;
    std::vector<SiteDevice> devices;
};

// Reads and checks a site file (not the settings files it names). Throws
// UsageError with "OPTION FILE: ..." saying what is wrong.
Site readSiteFile(const std::string& path, const std::string& option = "--site");

// True when path holds a JSON object with a "devices" member: a site file,
// not one device's settings (those have no such key).
bool isSiteFile(const std::string& path);

}  // namespace ktohost
