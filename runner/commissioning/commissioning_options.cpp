/*
 * Declares the commissioning options on the command line's parser and binds each to the field it
 * fills. What one value can show by itself is mostly checked here, during parsing. Rules that join
 * several options, and forms with optional parts, are left to discoveryOptions and the run
 * functions, which parse the stored text again.
 */
#include "commissioning_options.h"

#include <CLI/CLI.hpp>

#include "bacnet/device_address.h"
#include "bacnet/endpoint.h"
#include "cli/value_checks.h"

namespace ktohost {

namespace {

// These drop the parsed result: only whether the parser throws matters here, and the option keeps
// its text.
const auto kHost = [](const std::string& text) { bacnet::parseHost(text); };
const auto kEndpoint = [](const std::string& text) { bacnet::parseEndpoint(text); };
const auto kDeviceAddress = [](const std::string& text) { bacnet::parseDeviceAddress(text); };

}  // namespace

// The parser keeps references to the fields, so options must outlive the parse. A field whose
// option is not given keeps the value it had, such as 3000 ms for --timeout.
void addCommissioningOptions(CLI::App& app, CommissioningOptions& options)
{
    const std::string group = "Commissioning";
    app.add_flag("--discover", options.discover,
                 "send Who-Is, then list every device that answers and whether it has the "
                 "four points; exit 0 when one has all four, else 1; without --bind, "
                 "--broadcast or --peer: the built-in simulator")
        ->group(group);
    app.add_option("--bind", options.request.bind,
                   "with --discover or --peer device:INSTANCE: the local address to send from; "
                   "alone, Who-Is is broadcast on its interface, port 47808")
        ->type_name("ADDR")
        ->check(kto::parsedBy(kHost))
        ->group(group);
    // Without a check here, because the port may be left out; endpointOption tells the two forms
    // apart later and refuses a bad one as a usage error.
    app.add_option("--broadcast", options.request.broadcast,
                   "broadcast Who-Is to ADDR, port 47808 unless given")
        ->type_name("ADDR[:PORT]")
        ->group(group);
    app.add_flag("--json", options.json,
                 "with --discover: print one JSON document, an object per device and per point")
        ->group(group);
    // Only the form is checked here. That it needs a device:INSTANCE peer is known once all
    // options are read, so discoveryOptions sees to it.
    app.add_option("--prefer", options.request.prefer,
                   "with --peer device:INSTANCE: when several addresses answer for the "
                   "instance, read the one at HOST:PORT (or HOST:PORT/NET:MAC; without it the "
                   "run is refused)")
        ->type_name("HOST:PORT")
        ->check(kto::parsedBy(kDeviceAddress))
        ->group(group);
    app.add_option("--bbmd", options.request.bbmd,
                   "with --discover or --peer device:INSTANCE: register as a foreign device "
                   "with the BBMD at HOST:PORT and have it distribute the Who-Is to its "
                   "networks; the entry is renewed at half its time to live and deleted at the "
                   "end")
        ->type_name("HOST:PORT")
        ->check(kto::parsedBy(kEndpoint))
        ->group(group);
    // The range check belongs here, since discoveryOptions turns the number into seconds without
    // looking at it. The protocol carries the time to live in 16 bits, hence 65535.
    app.add_option("--bbmd-ttl", options.request.bbmdTimeToLive,
                   "the time to live of the --bbmd registration, 1..65535 (default 60)")
        ->type_name("SECONDS")
        ->check(kto::wholeNumberIn(1, 65535))
        ->group(group);
    app.add_option("--read-bdt", options.readBdt,
                   "print the broadcast-distribution table of the BBMD at HOST:PORT")
        ->type_name("HOST:PORT")
        ->check(kto::parsedBy(kEndpoint))
        ->group(group);
    app.add_option("--read-fdt", options.readFdt,
                   "print the foreign-device table of the BBMD at HOST:PORT")
        ->type_name("HOST:PORT")
        ->check(kto::parsedBy(kEndpoint))
        ->group(group);
    // Zero is refused and the longest wait is ten minutes; the value goes on as milliseconds with
    // no later check.
    app.add_option("--timeout", options.request.timeoutMs,
                   "how long I-Am answers are collected after the last Who-Is, 1..600000 "
                   "(default 3000); resolving "
                   "device:INSTANCE ends 500 ms after the first answer")
        ->type_name("MS")
        ->check(kto::wholeNumberIn(1, 600000))
        ->group(group);
    // Parsing accepts any text here, even 9-3; rangeOption then checks both numbers and their
    // order, and discoveryOptions refuses the option beside a device:INSTANCE.
    app.add_option("--range", options.request.range,
                   "with --discover: ask only the device instances LOW..HIGH (0..4194303); a range "
                   "wider than 100 is asked in up to 100 chunks, 20 ms apart, and the answers are "
                   "collected --timeout after the last")
        ->type_name("LOW-HIGH")
        ->group(group);
    // Repeats gather in a vector in the order given, which applyExpectedUnits relies on: a later
    // entry for the same point replaces the earlier one.
    app.add_option("--expect-units", options.request.expectUnits,
                   "with --discover: the units point INSTANCE should have, a BACnet units name "
                   "or number, or any (default: the probe's, degrees-celsius, percent, "
                   "percent-relative-humidity, percent); repeatable")
        ->type_name("INSTANCE=UNITS")
        ->group(group);
    // runDiscovery checks this file together with --site-settings before it sends anything, so
    // neither is checked during parsing.
    app.add_option("--emit-site", options.request.emitSite,
                   "with --discover: write the probes found (devices that give all four "
                   "present-values) as a site file for --site, each reading --site-settings")
        ->type_name("FILE")
        ->group(group);
    // No default is set here: the field keeps what it held before parsing, so the caller has to
    // fill in the default settings file.
    app.add_option("--site-settings", options.request.siteSettings,
                   "with --emit-site: the settings file each device of the site file reads "
                   "(default: examples/settings-mode5.json)")
        ->type_name("FILE")
        ->group(group);
    // The file is not looked at while parsing, so that runSettingsCheck can report an unreadable
    // one with its own message and exit status.
    app.add_option("--check-settings", options.checkSettings,
                   "tell what the plug-in will do with the settings FILE (of every device, for a "
                   "site file) and warn about what it passes over; exit 0 clean, 1 warnings, 2 "
                   "when the file cannot be read or is empty or not JSON")
        ->type_name("FILE")
        ->group(group);
    app.add_option("--ini", options.iniDir,
                   "the folder of the signal files, the plug-in's ./ini/, for --check-settings "
                   "and for a run (default ./ini)")
        ->type_name("DIR")
        ->group(group);
}

}  // namespace ktohost
