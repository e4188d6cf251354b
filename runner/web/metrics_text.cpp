/*
 * Renders a BoardSnapshot as text by appending to a single string. metricsText goes through the
 * metric families one after another and loops over the devices inside each, because the format
 * wants a family's samples together under its HELP and TYPE lines. family() writes those two
 * lines, sample() writes one series, and the label helpers build the text between the braces. A
 * device's time, duration or point value that is not known leaves its sample out, rather than
 * showing a number that could pass for a measurement.
 */
#include "metrics_text.h"

#include <charconv>
#include <cmath>
#include <iterator>
#include <utility>

#include "bacnet/engineering_units.h"
#include "driver/PointTable.h"
#include "failure_kind.h"
#include "kto_version.h"
#include "process_stats.h"

namespace ktohost::web {

namespace {

// The shortest text without exponent that reads back as the same double.
std::string number(double value)
{
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
    // Holds the longest fixed form, so to_chars cannot run out of room: the largest double takes
    // 309 digits, and 5e-324 takes 326 characters with its leading zeros, plus a sign.
    char text[400];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    return std::string(text, result.ptr);
}

// Call once per family, before its samples. The help text goes out as it stands, so it must hold
// no line end or backslash. With no devices the two lines still appear.
void family(std::string& out, const char* name, const char* type, const char* help)
{
    out += "# HELP ";
    out += name;
    out += ' ';
    out += help;
    out += "\n# TYPE ";
    out += name;
    out += ' ';
    out += type;
    out += '\n';
}

// labels is the finished text between the braces, with its values already escaped; when it is
// empty the braces are left out too.
void sample(std::string& out, const std::string& name, const std::string& labels, double value)
{
    out += name;
    if (!labels.empty()) out += '{' + labels + '}';
    out += ' ';
    out += number(value);
    out += '\n';
}

std::string deviceLabel(const DeviceSummary& device)
{
    return "data_id=\"" + std::to_string(device.dataId) + '"';
}

// The leading comma lets calls be chained behind deviceLabel(), which has none. The value is
// escaped here, so callers pass it raw.
std::string label(const char* name, const std::string& value)
{
    return std::string(",") + name + "=\"" + escapeLabelValue(value) + '"';
}

// What names the device besides its data id; empty where it is not known.
std::string deviceInfoLabels(const DeviceSummary& device)
{
    const DeviceIdentity& identity = device.identity;
    // An unknown instance or name becomes an empty value, which Prometheus treats like a label
    // that is not there, so the line has the same shape for each device.
    return deviceLabel(device) + label("label", identity.label) + label("peer", identity.peer) +
           label("device_instance",
                 identity.deviceInstance ? std::to_string(*identity.deviceInstance) : std::string()) +
           label("device_name", identity.deviceName.value_or(std::string()));
}

// What identifies the device's point i (in record order).
std::string pointLabels(const DeviceSummary& device, std::size_t i)
{
    // i is not checked here and must be within kPointInstances. The info and the value series
    // share these two labels, so a query can join them.
    return deviceLabel(device) + ",object_instance=\"" + std::to_string(kPointInstances[i]) + '"';
}

// The point's name and units as the device gave them at the start (units
// by name, by number when they have none; empty when the device gave none).
std::string pointInfoLabels(const DeviceSummary& device, std::size_t i)
{
    std::string name;
    std::string units;
    if (i < device.points.size()) {
        if (device.points[i].name) name = *device.points[i].name;
        if (const auto given = device.points[i].units)
            units = bacnet::engineeringUnitsName(*given).value_or(std::to_string(*given));
    }
    return pointLabels(device, i) + label("name", name) + label("units", units);
}

void histogram(std::string& out, const char* name, const std::string& labels,
               const RoundTripHistogram& histogram)
{
    // The counts are per interval, while the format's buckets count everything up to their bound:
    // counts of 3, 2 and 1 come out as 3, 5 and 6.
    std::uint64_t cumulative = 0;
    for (std::size_t i = 0; i < RoundTripHistogram::kBounds.size(); ++i) {
        cumulative += histogram.counts[i];
        sample(out, std::string(name) + "_bucket",
               labels + ",le=\"" + number(RoundTripHistogram::kBounds[i]) + '"',
               static_cast<double>(cumulative));
    }
    // The +Inf bucket has to equal _count, so both take histogram.count rather than the running
    // sum, which stops at the last bound.
    sample(out, std::string(name) + "_bucket", labels + ",le=\"+Inf\"",
           static_cast<double>(histogram.count));
    sample(out, std::string(name) + "_sum", labels, histogram.sum);
    sample(out, std::string(name) + "_count", labels, static_cast<double>(histogram.count));
}

void roundTrips(std::string& out, const BoardSnapshot& snapshot)
{
    constexpr const char* name = "ktohost_exchange_round_trip_seconds";
    // One text holds either the run's totals or the per-device series, not both: a sum over the
    // family would count exchanges twice.
    if (!snapshot.roundTripsPerDevice) {
        family(out, name, "histogram", "Round-trip time of the BACnet exchanges of the run, by outcome.");
        histogram(out, name, "outcome=\"done\"", snapshot.completedExchanges);
        histogram(out, name, "outcome=\"failed\"", snapshot.failedExchanges);
        return;
    }
    family(out, name, "histogram", "Round-trip time of the BACnet exchanges, per device and by outcome.");
    for (const auto& device : snapshot.devices) {
        histogram(out, name, deviceLabel(device) + ",outcome=\"done\"", device.completedExchanges);
        histogram(out, name, deviceLabel(device) + ",outcome=\"failed\"", device.failedExchanges);
    }
}

// As the Prometheus client libraries name and describe them.
void processMetrics(std::string& out)
{
    const auto stats = readProcessStats();
    // Without readable figures the whole process group is left out, as zeros would read as
    // measurements.
    if (!stats) return;
    // Paired by index with help below: a gauge added here needs its text at the same place there.
    const std::pair<const char*, double> gauges[] = {
        {"process_resident_memory_bytes", stats->residentBytes},
        {"process_virtual_memory_bytes", stats->virtualBytes},
        {"process_open_fds", stats->openFds},
        {"process_max_fds", stats->maxFds},
        {"process_start_time_seconds", stats->startTime},
    };
    const char* const help[] = {
        "Resident memory size in bytes.",
        "Virtual memory size in bytes.",
        "Number of open file descriptors.",
        "Maximum number of open file descriptors.",
        "Start time of the process since unix epoch in seconds.",
    };
    family(out, "process_cpu_seconds_total", "counter", "Total user and system CPU time spent in seconds.");
    sample(out, "process_cpu_seconds_total", "", stats->cpuSeconds);
    for (std::size_t i = 0; i < std::size(gauges); ++i) {
        family(out, gauges[i].first, "gauge", help[i]);
        sample(out, gauges[i].first, "", gauges[i].second);
    }
}

}  // namespace

std::string escapeLabelValue(const std::string& value)
{
    std::string escaped;
    escaped.reserve(value.size());
    // A single pass keeps the backslashes added here from being escaped again; a quote between two
    // letters grows from three characters to four. Other characters pass unchanged.
    for (const char c : value) {
        if (c == '\\') escaped += "\\\\";
        else if (c == '"') escaped += "\\\"";
        else if (c == '\n') escaped += "\\n";
        else escaped += c;
    }
    return escaped;
}

std::string metricsText(const BoardSnapshot& snapshot)
{
    using State = DeviceSummary::State;
    std::string out;
    // A rough size to spare reallocations, not a limit: 3 devices reserve 6248 bytes, and the
    // string grows beyond that when it must.
    out.reserve(2048 + snapshot.devices.size() * 1400);

    family(out, "ktohost_device_info", "gauge",
           "Always 1; what names the device besides its data id in its labels: the site file's "
           "label, the address read, its device object's instance and name.");
    for (const auto& device : snapshot.devices) sample(out, "ktohost_device_info", deviceInfoLabels(device), 1.0);

    family(out, "ktohost_device_up", "gauge",
           "1 when the device's last sampling pass was complete; 0 while it fails, before its "
           "first pass and once it stopped.");
    for (const auto& device : snapshot.devices)
        sample(out, "ktohost_device_up", deviceLabel(device), device.up ? 1.0 : 0.0);

    family(out, "ktohost_device_failing_since_seconds", "gauge",
           "While the device fails: the time of its first failed pass since its last round, "
           "seconds since the epoch.");
    // Zero stands for no known time; a sample with it would date the failure to 1970.
    for (const auto& device : snapshot.devices)
        if (device.state == State::Failing && device.failingSince > 0.0)
            sample(out, "ktohost_device_failing_since_seconds", deviceLabel(device), device.failingSince);

    family(out, "ktohost_last_pass_duration_seconds", "gauge",
           "Duration of the device's last sampling pass, complete or failed, from its first request.");
    // A negative value means there is no duration to show, which leaves 0 free to be served as a
    // real one.
    for (const auto& device : snapshot.devices)
        if (device.lastPassSeconds >= 0.0)
            sample(out, "ktohost_last_pass_duration_seconds", deviceLabel(device), device.lastPassSeconds);

    family(out, "ktohost_rounds_total", "counter",
           "Complete rounds per device: records sent to the host.");
    for (const auto& device : snapshot.devices)
        sample(out, "ktohost_rounds_total", deviceLabel(device), static_cast<double>(device.rounds));

    family(out, "ktohost_failed_passes_total", "counter",
           "Sampling passes that ended at a failed exchange, per device and kind of failure "
           "(the failure's text is in the events).");
    // The kind is not escaped, so it must be free of quotes, backslashes and line ends, as the
    // words in kFailureKinds are. A kind absent from failuresByKind has no series.
    for (const auto& device : snapshot.devices)
        for (const auto& [kind, count] : device.failuresByKind)
            sample(out, "ktohost_failed_passes_total", deviceLabel(device) + ",reason=\"" + kind + '"',
                   static_cast<double>(count));

    family(out, "ktohost_records_saved_total", "counter",
           "Records saved to the device history, per device.");
    for (const auto& device : snapshot.devices)
        sample(out, "ktohost_records_saved_total", deviceLabel(device),
               static_cast<double>(device.recordsSaved));

    family(out, "ktohost_records_not_saved_total", "counter",
           "Records the device history refused, per device.");
    for (const auto& device : snapshot.devices)
        sample(out, "ktohost_records_not_saved_total", deviceLabel(device),
               static_cast<double>(device.recordsNotSaved));

    family(out, "ktohost_last_round_timestamp_seconds", "gauge",
           "Time of the device's last round, seconds since the epoch.");
    for (const auto& device : snapshot.devices)
        if (device.lastRoundAt > 0.0)
            sample(out, "ktohost_last_round_timestamp_seconds", deviceLabel(device),
                   device.lastRoundAt);

    family(out, "ktohost_point_info", "gauge",
           "Always 1; the point's name and units as the device gave them at the start.");
    for (const auto& device : snapshot.devices)
        for (std::size_t i = 0; i < std::size(kPointInstances); ++i)
            sample(out, "ktohost_point_info", pointInfoLabels(device, i), 1.0);

    family(out, "ktohost_point_value", "gauge",
           "Present value of each point in the device's last round; served only while the "
           "device is up (ktohost_device_up 1).");
    // Values of an earlier round stay out while the device is down, or they would look current.
    // shortestDecimal stands between the float and number(), which would print a merely widened
    // 0.1f as 0.10000000149011612.
    for (const auto& device : snapshot.devices)
        if (device.up && device.hasValues)
            for (std::size_t i = 0; i < device.values.size(); ++i)
                sample(out, "ktohost_point_value", pointLabels(device, i),
                       shortestDecimal(device.values[i]));

    roundTrips(out, snapshot);

    family(out, "ktohost_output_blocked", "gauge",
           "1 while standard output has not drained for a while: sampling waits for it.");
    sample(out, "ktohost_output_blocked", "", snapshot.outputBlocked ? 1.0 : 0.0);

    family(out, "ktohost_build_info", "gauge", "Always 1; the version of ktohost in its label.");
    sample(out, "ktohost_build_info", "version=\"" + escapeLabelValue(KTO_VERSION) + '"', 1.0);

    processMetrics(out);
    return out;
}

}  // namespace ktohost::web
