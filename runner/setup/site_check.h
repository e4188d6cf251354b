#pragma once

#include <ostream>
#include <string>

#include "commissioning/settings_check.h"

namespace ktohost {

// ktohost --check-settings SITE: the check of every device's settings, in
// the order of the site file, each under a line naming the device and its
// settings file; the worst of their exit statuses. Throws UsageError for a
// site file that is not one.
int runSiteSettingsCheck(const std::string& siteFile, const SettingsCheckOptions& options,
                         std::ostream& out, std::ostream& err);

}  // namespace ktohost
