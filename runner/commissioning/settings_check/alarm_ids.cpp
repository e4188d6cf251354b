// Mode 3: the composed alarm ids and signal names from "thresholdSetting".

#include "report.h"

namespace ktohost::settings_check {

namespace {

// "ID" and "SignalName" serve both modes, so they stand here and not in kMode5Keys. The twelve
// limit keys of mode 5 are kept apart because they get a warning that names the mode, not a
// spelling hint.
const std::vector<std::string> kKnown = {"SignalName", "NMAlarmID", "ID", "SignalNumber"};
const std::vector<std::string> kMode5Keys = {
    "UpValue",  "UpReconverValue",  "UpAlarmLevel",  "Up2Value",  "Up2ReconverValue",
    "Up2AlarmLevel", "LowValue", "LowReconverValue", "LowAlarmLevel", "Low2Value",
    "Low2ReconverValue", "Low2AlarmLevel"};

}  // namespace

// Walks the members with the plug-in's own lookups, so that what makes the
// JSON library throw there (an array, a part without text) throws here too.
void checkAlarmIds(Report& report, const Json::Value& settings, unsigned int dataId)
{
    const Json::Value& signals = settings["thresholdSetting"];
    // An absent key and an explicit null both arrive here as null and are told the same way.
    if (signals.isNull()) {
        report.line("mode 3: there is no \"thresholdSetting\", so no alarm id is composed");
        report.warn("mode 3 without \"thresholdSetting\" loads nothing");
        return;
    }
    if (!signals.isObject() && !signals.isArray()) {
        report.line("mode 3: \"thresholdSetting\" has no members, so no alarm id is composed");
        report.warn("\"thresholdSetting\" is " + describe(signals) + ", not an object: ignored");
        return;
    }
    report.line("mode 3: alarm ids from \"thresholdSetting\", signals in id order");
    // An object's members come sorted as text, so signal "10" is walked before signal "9".
    for (auto it = signals.begin(); it != signals.end(); ++it) {
        const std::string signalId = it.key().asString();
        const std::string where = "signal " + quoted(signalId);
        const Json::Value& signal = signals[signalId];
        if (!signal.isObject()) {
            report.line("  " + where + ": passed over");
            report.warn(where + " is " + describe(signal) + ", not an object: passed over");
            continue;
        }
        warnUnknownKeys(report, signal, where, kKnown, kMode5Keys, "mode 5");
        std::string alarmId;
        std::vector<std::string> missing;
        // Each part is followed by ';' even when it is missing, which keeps the three positions
        // fixed: "A", no ID and the number 5 give "A;;5;". Only null counts as missing; an empty
        // text adds nothing and is not reported.
        for (const char* key : {"NMAlarmID", "ID", "SignalNumber"}) {
            const Json::Value& part = signal[key];
            if (part.isNull())
                missing.push_back(std::to_string(dataId) + " " + key + " is missing");
            else
                alarmId += part.asString();
            alarmId += ';';
        }
        const Json::Value& name = signal["SignalName"];
        std::string line = "  " + where + ": alarm id " + alarmId;
        if (name.isNull()) {
            line += ", no signal name";
            report.warn(where + " has no \"SignalName\": no name is stored for it");
        } else {
            line += ", signal name " + quoted(name.asString());
        }
        // Missing parts are told on the signal's line as the text the plug-in prints, for example
        // "1 ID is missing", and add no warning of their own.
        for (const std::string& text : missing) line += "; the plug-in prints \"" + text + "\"";
        report.line(line);
    }
}

}  // namespace ktohost::settings_check
