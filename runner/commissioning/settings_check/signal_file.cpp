// Mode 1: which signal file the plug-in chooses and what its tables hold.

#include <unistd.h>

#include <boost/property_tree/ini_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include "report.h"

namespace ktohost::settings_check {

namespace {

// The signal id's length from which a derived id exists.
constexpr std::size_t kShortestSignalId = 9;

// The length is tested first because the subtraction would wrap around for a text shorter than
// tail.
bool endsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The plug-in's eight candidates, relative to its "./ini/", in its order.
std::vector<std::string> candidates(const std::string& dataId, const std::string& deviceType)
{
    return {dataId + ".yaml",        dataId + ".ini",        deviceType + ".yaml",
            deviceType + ".ini",     "telvar/" + dataId + ".yaml", "telvar/" + dataId + ".ini",
            "telvar/" + deviceType + ".yaml", "telvar/" + deviceType + ".ini"};
}

// Without a comma find gives npos and the whole value is returned.
std::string beforeComma(const std::string& value)
{
    return value.substr(0, value.find(','));
}

// Splits at the first comma only, so "a,b,c" gives "b,c". Without a comma the whole value is
// returned, and id and name are then the same text.
std::string afterComma(const std::string& value)
{
    const auto comma = value.find(',');
    return comma == std::string::npos ? value : value.substr(comma + 1);
}

}  // namespace

// Reports the choice first, then the entries of the chosen file. What read_ini or get_child
// throws, for an unreadable file or a missing "AI" or "ALARM" section, goes on to the caller;
// lines added by then stay in the report.
void checkSignalFile(Report& report, const std::string& iniDir,
                     const std::string& examplesIniDir, unsigned int dataId,
                     const std::string& deviceType)
{
    const std::string looked = iniDir == "./ini" ? "" : ", ./ini/ is " + iniDir + "/";
    report.line("mode 1: the signal file is the first of eight places under ./ini/ that exists "
                "(data id " + std::to_string(dataId) + ", model " + deviceType + looked + ")");
    std::string chosen;
    // Order decides: for data id 1, "1.yaml" hides "1.ini", and both hide the files named after
    // the device type and those under telvar/.
    for (const std::string& candidate : candidates(std::to_string(dataId), deviceType)) {
        // F_OK asks only whether the name exists, so a file without read permission is chosen as
        // well and fails later in read_ini.
        if (access((iniDir + "/" + candidate).c_str(), F_OK) == 0) {
            chosen = candidate;
            break;
        }
    }
    if (chosen.empty()) {
        report.line("  none of them exists");
        report.warn("no signal file in " + iniDir +
                    "/: rounds check no analog signal; --ini DIR names the folder the plug-in "
                    "takes as its ./ini/" +
                    (examplesIniDir.empty() ? std::string()
                                            : " (the examples' signal files: " + examplesIniDir + ")"));
        return;
    }
    report.line("  chosen: ./ini/" + chosen);
    // A .yaml file ends the search although nothing is loaded from it, so an .ini file further
    // down the list does not help.
    if (endsWith(chosen, ".yaml")) {
        report.warn("./ini/" + chosen + " is chosen but the plug-in does not read .yaml files: "
                    "nothing is loaded, and later places are not looked at");
        return;
    }

    boost::property_tree::ptree tree;
    boost::property_tree::read_ini(iniDir + "/" + chosen, tree, std::locale());
    for (const auto& entry : tree.get_child("AI")) {
        const std::string& value = entry.second.data();
        const std::string signalId = beforeComma(value);
        report.line("  AI " + entry.first + ": signal id " + quoted(signalId) + ", signal name " +
                    quoted(afterComma(value)));
        // Only the part before the comma is measured: "AI001,Temp" has an id of 5 characters and
        // draws the warning, while an id of exactly 9 passes.
        if (signalId.size() < kShortestSignalId)
            report.warn("AI " + quoted(entry.first) + ": signal id " + quoted(signalId) +
                        " is shorter than " + std::to_string(kShortestSignalId) +
                        " characters, so rounds pass the signal over");
    }
    // Alarm entries are listed without the length test, and the text after their comma is not
    // shown.
    for (const auto& entry : tree.get_child("ALARM"))
        report.line("  ALARM " + entry.first + ": alarm signal id " +
                    quoted(beforeComma(entry.second.data())));
}

}  // namespace ktohost::settings_check
