// Mode 5: the four threshold tables that "thresholdSetting" builds.

#include <map>

#include "report.h"

namespace ktohost::settings_check {

namespace {

// One limit of a member: the words for it in the report, the three member keys that must all be
// present to build its rule, and the ending that is added to the member's "ID" to form the alarm
// id.
struct Limit {
    const char* name;
    const char* valueKey;
    const char* recoverKey;
    const char* levelKey;
    const char* suffix;
};

// The position in this table is half of the key in builtBy, and the loop over the limits runs to
// 4, so a new row needs that bound changed. An "ID" of "A" gives "A001" for upper limit 1 and
// "A004" for lower limit 2.
const Limit kLimits[] = {
    {"upper limit 1", "UpValue", "UpReconverValue", "UpAlarmLevel", "001"},
    {"upper limit 2", "Up2Value", "Up2ReconverValue", "Up2AlarmLevel", "002"},
    {"lower limit 1", "LowValue", "LowReconverValue", "LowAlarmLevel", "003"},
    {"lower limit 2", "Low2Value", "Low2ReconverValue", "Low2AlarmLevel", "004"},
};

// "ID" and "SignalName" are read in mode 5 too and so are missing from this list.
const std::vector<std::string> kMode3Keys = {"NMAlarmID", "SignalNumber"};

// Built from kLimits so that the keys accepted here and the keys read for the limits cannot drift
// apart.
std::vector<std::string> knownKeys()
{
    std::vector<std::string> keys = {"ID", "SignalName"};
    for (const Limit& limit : kLimits)
        keys.insert(keys.end(), {limit.valueKey, limit.recoverKey, limit.levelKey});
    return keys;
}

// Why the plug-in takes no text from value, or empty when it does; the text
// in text. Arrays and objects have no text and count as absent.
std::string missingText(const Json::Value& value, std::string& text)
{
    // Null is told apart first because its asString() is an empty text and would be reported as
    // "empty". Arrays and objects must be sorted out before asString(), which throws for them.
    // Numbers and booleans do have a text and are accepted.
    if (value.isNull()) return "null";
    if (value.isArray() || value.isObject()) return describe(value) + ", which counts as absent";
    text = value.asString();
    return text.empty() ? "empty" : "";
}

// The member's text for key, or empty with why in problem.
std::string presentText(const Json::Value& member, const char* key, std::string& problem)
{
    std::string text;
    // Separates a key that is not there ("is missing") from one that holds null ("is null"). On
    // success problem is left as it was, so callers pass it in empty.
    if (!member.isMember(key)) {
        problem = quoted(key) + " is missing";
        return text;
    }
    const std::string why = missingText(member[key], text);
    if (!why.empty()) problem = quoted(key) + " is " + why;
    return why.empty() ? text : std::string();
}

}  // namespace

// Each limit of each member ends as "not set", "skipped" or a built rule. A problem with "ID" or
// "SignalName" drops the whole member, while a problem with a limit's keys drops that limit alone.
void checkThresholdRules(Report& report, const Json::Value& settings)
{
    const Json::Value& rules = settings["thresholdSetting"];
    // An array is turned away here with a warning, unlike in mode 3, where it goes on to the
    // lookups.
    if (!rules.isObject()) {
        report.line("mode 5: the four threshold tables stay empty");
        report.warn(rules.isNull() ? std::string("mode 5 without \"thresholdSetting\": no rule is "
                                                 "built, so rounds check no alarm")
                                   : "\"thresholdSetting\" is " + describe(rules) +
                                         ", not an object: no rule is built");
        return;
    }
    report.line("mode 5: threshold rules from \"thresholdSetting\", members in name order");
    // Which member last built each limit of each signal key.
    std::map<std::pair<std::string, int>, std::string> builtBy;
    std::size_t rulesBuilt = 0;
    const std::vector<std::string> known = knownKeys();
    for (const std::string& name : rules.getMemberNames()) {
        const Json::Value& member = rules[name];
        const std::string where = "member " + quoted(name);
        if (!member.isObject()) {
            report.line("  " + where + ": passed over");
            report.warn(where + " is " + describe(member) + ", not an object: passed over");
            continue;
        }
        warnUnknownKeys(report, member, where, known, kMode3Keys, "mode 3");
        std::string problem;
        const std::string id = presentText(member, "ID", problem);
        // "SignalName" is looked up only when "ID" was good, so a member lacking both is reported
        // for "ID" alone.
        const std::string signal = problem.empty() ? presentText(member, "SignalName", problem) : "";
        if (!problem.empty()) {
            report.line("  " + where + ": passed over, " + problem);
            report.warn(where + ": " + problem + ", so none of its limits is used");
            continue;
        }
        report.line("  " + where + ": signal key " + quoted(signal) + ", alarm id base " +
                    quoted(id));
        for (int index = 0; index < 4; ++index) {
            const Limit& limit = kLimits[index];
            const char* keys[] = {limit.valueKey, limit.recoverKey, limit.levelKey};
            // All problems of the limit are gathered before deciding, so that one warning can name
            // them together.
            std::vector<std::string> problems;
            std::string texts[3];
            for (int k = 0; k < 3; ++k) {
                std::string why;
                texts[k] = presentText(member, keys[k], why);
                if (!why.empty()) problems.push_back(why);
            }
            // With none of the three keys present the limit is simply unused, and no warning is
            // due. A key that holds null is present, so it leads to the skip below: "UpValue"
            // alone gives a skip that names the other two upper limit 1 keys as missing.
            if (!member.isMember(keys[0]) && !member.isMember(keys[1]) &&
                !member.isMember(keys[2])) {
                report.line("    " + std::string(limit.name) + ": not set");
                continue;
            }
            if (!problems.empty()) {
                std::string why = problems.front();
                for (std::size_t i = 1; i < problems.size(); ++i) why += ", " + problems[i];
                report.line("    " + std::string(limit.name) + ": skipped, " + why);
                report.warn(where + " " + limit.name + " is skipped: " + why);
                continue;
            }
            // A number that is only partly read does not stop the rule: "80C" is warned about and
            // the rule is built with 80.
            const auto threshold = readReal(texts[0]);
            const auto recover = readReal(texts[1]);
            const auto level = readInteger(texts[2]);
            for (int k = 0; k < 3; ++k) {
                const auto& reading = k == 0 ? threshold : k == 1 ? recover : level;
                if (!reading.problem.empty())
                    report.warn(where + " " + quoted(keys[k]) + " " + quoted(texts[k]) + " " +
                                reading.problem);
            }
            // The level goes back to int for printing because numberText would shorten a large
            // one, such as 1234567 to 1.23457e+06.
            report.line("    " + std::string(limit.name) + ": alarm id " + id + limit.suffix +
                        ", threshold " + numberText(threshold.value) + ", recover value " +
                        numberText(recover.value) + ", level " +
                        std::to_string(static_cast<int>(level.value)));
            ++rulesBuilt;
            // The lookup inserts an empty name for a new pair, which marks the limit as not built
            // before. If members "a" and "b" both set upper limit 1 for the same signal key, "b"
            // comes later in name order and replaces "a"; different limits of one signal key do
            // not clash.
            auto& previous = builtBy[{signal, index}];
            if (!previous.empty())
                report.warn(where + " replaces the " + limit.name + " rule of member " +
                            quoted(previous) + " for signal key " + quoted(signal));
            previous = name;
        }
    }
    // Also reached when "thresholdSetting" is an empty object, and comes on top of the warnings
    // for single members and limits.
    if (rulesBuilt == 0) report.warn("mode 5 builds no rule, so rounds check no alarm");
}

}  // namespace ktohost::settings_check
