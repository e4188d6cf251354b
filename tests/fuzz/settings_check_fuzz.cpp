// ktohost --check-settings on arbitrary text: it never throws, and its exit
// status agrees with what it reports (2 only for text that is empty or not
// JSON, then with the reason alone; 1 exactly when it warns).
#include <string>

#include "FuzzSupport.h"
#include "commissioning/settings_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    ktohost::SettingsCheckOptions options;
    options.iniDir = "/nonexistent";
    const ktohost::SettingsCheck check = ktohost::checkSettingsText(text, options);
    using Outcome = ktohost::SettingsCheck::Outcome;
    if (check.outcome == Outcome::CannotCheck) {
        FUZZ_CHECK(check.warnings.empty() && check.lines.empty() && !check.failure.empty());
    } else {
        FUZZ_CHECK((check.outcome == Outcome::Warnings) == !check.warnings.empty());
        FUZZ_CHECK(!check.lines.empty() || !check.warnings.empty());
    }
    return 0;
}
