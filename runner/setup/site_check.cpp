/*
 * Checks the settings of each device in a site file in turn and returns the highest status.
 */
#include "site_check.h"

#include <algorithm>

#include "commissioning/commissioning.h"
#include "setup/run_devices.h"
#include "setup/site_file.h"

namespace ktohost {

int runSiteSettingsCheck(const std::string& siteFile, const SettingsCheckOptions& options,
                         std::ostream& out, std::ostream& err)
{
    const Site site = readSiteFile(siteFile, "--check-settings");
    int status = 0;
    for (const SiteDevice& device : site.devices) {
        out << deviceName({device.dataId, device.peer, device.settings, device.label})
            << ": settings " << device.settings << "\n";
        // A fresh copy for each device, so that the caller's options stay unchanged.
        SettingsCheckOptions check = options;
        check.dataId = device.dataId;
        // Statuses 0, 2, 1 give 2: a later success cannot hide an earlier failure, and no failing
        // status ends the loop.
        status = std::max(status, runSettingsCheck(device.settings, check, out, err));
    }
    out << std::flush;
    return status;
}

}  // namespace ktohost
