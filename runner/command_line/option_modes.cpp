/*
 * Keeps a table of the modes each option may be used in and refuses a command line that mixes
 * modes. modeProblem looks up the row of each option given, finds the one that selects a mode or
 * falls back on the kind of run passed in, and then holds every given option against that mode.
 * The refusals get their wording from the same mode bits, so a changed row changes its message
 * too.
 */
#include "option_modes.h"

#include <vector>

namespace ktohost {

namespace {

struct OptionModes {
    const char* option;
    // All bits set, as for --help, lets an option go with every mode.
    Modes modes;
    // Such a row must have exactly one mode bit, because modeProblem casts its modes to a Mode.
    bool selectsMode;  // the option is the mode: --discover, --check-settings, --history-dump
};

// Leaves out SiteRun, so an option with just these modes, such as --peer, is refused beside
// --site.
constexpr Modes kRunOrDiscover = kAnyRun | Mode::Discover;
constexpr Modes kWhoIs = Mode::WhoIsRun | Mode::Discover;

// Every option of ktohost, once, with the modes it belongs to.
const OptionModes kTable[] = {
    {"--help", ~0u, false},
    {"--version", ~0u, false},
    {"--plugin", kEveryRun, false},
    {"--devices", kAnyRun, false},
    {"--data-id", kAnyRun | Mode::CheckSettings, false},
    {"--peer", kRunOrDiscover, false},
    {"--apdu-timeout", kRunOrDiscover | Mode::SiteRun, false},
    {"--settings", kAnyRun, false},
    {"--site", static_cast<Modes>(Mode::SiteRun), false},
    {"--rounds", kEveryRun, false},
    {"--max-failed-passes", kEveryRun, false},
    {"--history", kEveryRun | Mode::HistoryDump, false},
    {"--sim-at", Mode::SimulatorRun | Mode::SiteRun, false},
    {"--sim-fault", Mode::SimulatorRun | Mode::SiteRun, false},
    {"--quiet", kEveryRun, false},
    {"--events", kEveryRun, false},
    {"--events-kinds", kEveryRun, false},
    {"--http", kEveryRun, false},
    {"--round-trips-per-device", kEveryRun, false},
    {"--history-dump", static_cast<Modes>(Mode::HistoryDump), true},
    {"--csv", Mode::HistoryDump | Mode::Discover, false},
    {"--discover", static_cast<Modes>(Mode::Discover), true},
    {"--bind", kWhoIs | Mode::SiteRun, false},
    {"--broadcast", kWhoIs | Mode::SiteRun, false},
    {"--json", static_cast<Modes>(Mode::Discover), false},
    {"--range", static_cast<Modes>(Mode::Discover), false},
    {"--expect-units", static_cast<Modes>(Mode::Discover), false},
    {"--emit-site", static_cast<Modes>(Mode::Discover), false},
    {"--site-settings", static_cast<Modes>(Mode::Discover), false},
    {"--prefer", static_cast<Modes>(Mode::WhoIsRun), false},
    {"--timeout", kWhoIs | Mode::SiteRun, false},
    {"--bbmd", kWhoIs | Mode::SiteRun, false},
    {"--bbmd-ttl", kWhoIs | Mode::SiteRun, false},
    {"--read-bdt", static_cast<Modes>(Mode::ReadBdt), true},
    {"--read-fdt", static_cast<Modes>(Mode::ReadFdt), true},
    {"--check-settings", static_cast<Modes>(Mode::CheckSettings), true},
    {"--ini", kEveryRun | Mode::CheckSettings, false},
};

const OptionModes* rowOf(const std::string& option)
{
    // Compares the full name with its dashes, the form in which CLI11's get_name gives a long
    // option.
    for (const auto& row : kTable)
        if (option == row.option) return &row;
    return nullptr;
}

bool has(Modes modes, Mode mode)
{
    return (modes & static_cast<Modes>(mode)) != 0;
}

std::string runName(Mode run)
{
    switch (run) {
    case Mode::SimulatorRun: return "a run on the built-in simulator";
    case Mode::PeerRun: return "a run with --peer HOST:PORT";
    case Mode::WhoIsRun: return "a run with --peer device:INSTANCE";
    case Mode::SiteRun: return "a run with --site";
    default: return "a run";
    }
}

// "a run", "a run with --peer device:INSTANCE or --discover", ...
std::string namesOf(Modes modes)
{
    std::vector<std::string> names;
    // Needs all three kinds of kAnyRun, and a site run is then not named separately: kAnyRun and
    // kEveryRun both read "a run". Simulator and site alone read "a run on the built-in simulator
    // or a run with --site".
    if ((modes & kAnyRun) == kAnyRun) {
        names.push_back("a run");
    } else {
        for (const Mode run : {Mode::SimulatorRun, Mode::PeerRun, Mode::WhoIsRun, Mode::SiteRun})
            if (has(modes, run)) names.push_back(runName(run));
    }
    if (has(modes, Mode::Discover)) names.push_back("--discover");
    if (has(modes, Mode::CheckSettings)) names.push_back("--check-settings");
    if (has(modes, Mode::HistoryDump)) names.push_back("--history-dump");
    if (has(modes, Mode::ReadBdt)) names.push_back("--read-bdt");
    if (has(modes, Mode::ReadFdt)) names.push_back("--read-fdt");
    std::string text;
    // Three names are joined as "A, B or C", two as "A or B".
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    return text;
}

// The mode's name as the refusal of an option with these modes gives it: a
// run by its kind only where the option belongs to some kind of run.
std::string nameOf(Mode mode, Modes optionModes)
{
    // On a run with --peer HOST:PORT, --json is refused as not belonging to "a run", since it
    // belongs to no run at all, but --sim-at as not belonging to "a run with --peer HOST:PORT",
    // since other runs take it.
    if (has(kEveryRun, mode)) return (optionModes & kEveryRun) ? runName(mode) : "a run";
    return namesOf(static_cast<Modes>(mode));
}

}  // namespace

std::optional<Modes> modesOf(const std::string& option)
{
    if (const OptionModes* row = rowOf(option)) return row->modes;
    return std::nullopt;
}

std::string modeProblem(const CLI::App& app, Mode run)
{
    std::vector<const OptionModes*> given;
    const OptionModes* selector = nullptr;
    // The options come in the order they were given, which decides which of two modes is named
    // first and which misplaced option is reported.
    for (const CLI::Option* option : app.parse_order()) {
        const OptionModes* row = rowOf(option->get_name());
        if (!row) return option->get_name() + ": has no mode (a fault of ktohost)";
        given.push_back(row);
        // The same selecting option given twice is no conflict. Comparing pointers is enough, as
        // each option has one row in the static table.
        if (!row->selectsMode || row == selector) continue;
        if (selector)
            return std::string(selector->option) + " and " + row->option +
                   " are two modes; give one of them";
        selector = row;
    }
    // A selecting option outweighs run, which counts only when no such option was given.
    const Mode mode = selector ? static_cast<Mode>(selector->modes) : run;
    // A second loop, because the selecting option may come last: in "--rounds 5 --discover" the
    // mode is not yet known when --rounds is seen.
    for (const OptionModes* row : given)
        if (!has(row->modes, mode))
            return std::string(row->option) + " belongs to " + namesOf(row->modes) + ", not to " +
                   nameOf(mode, row->modes);
    return std::string();
}

}  // namespace ktohost
