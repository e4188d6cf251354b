/*
 * Turns one snapshot of the board into text, appended piece by piece to a single string.
 * metricsText goes metric by metric: family opens a metric with its two header lines, then sample
 * adds a line for each device, point or bucket, with number giving the value. Label text is joined
 * before it reaches sample, which escapes nothing, so device-given text has to pass through
 * escapeLabelValue first. Nothing is kept between calls.
 */
#include "metrics_text.h"

#include <charconv>
#include <cmath>

#include "bacnet/engineering_units.h"
#include "driver/PointTable.h"
#include "failure_kind.h"
#include "kto_version.h"

namespace ktohost::web {

namespace {

// The shortest text without exponent that reads back as the same double.
std::string number(double value)
{
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
    // Fixed notation can be long: the largest double has 309 digits before the point, and the
    // smallest normal ones need about 326 characters. 400 holds any finite value with its sign, so
    // the result's error code is not looked at. to_chars writes no terminating zero, hence the end
    // pointer below.
    char text[400];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    return std::string(text, result.ptr);
}

// Must come once per metric and before its samples, as the format requires. The help text goes out
// unescaped, so it may hold no line end or backslash.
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

// Labels come as ready pairs joined by commas, without braces; an empty string leaves the braces
// out, as for ktohost_output_blocked.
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

// Labels of the device's point i (in record order): its instance, and its name and units
// by name (by number when they have none; empty when the device gave none).
std::string pointLabels(const DeviceSummary& device, std::size_t i)
{
    std::string name;
    std::string units;
    // A device may have described fewer points than it has values; the points beyond keep an empty
    // name and empty units but still get their labels.
    if (i < device.points.size()) {
        if (device.points[i].name) name = *device.points[i].name;
        if (const auto given = device.points[i].units)
            units = bacnet::engineeringUnitsName(*given).value_or(std::to_string(*given));
    }
    return deviceLabel(device) + ",instance=\"" + std::to_string(kPointInstances[i]) + "\",name=\"" +
           escapeLabelValue(name) + "\",units=\"" + escapeLabelValue(units) + '"';
}

void histogram(std::string& out, const char* name, const std::string& labels,
               const RoundTripHistogram& histogram)
{
    // The snapshot counts each bucket by itself, while the format wants each bucket to include all
    // smaller ones. Counts of 3, 2 and 0 therefore come out as 3, 5 and 5.
    std::uint64_t cumulative = 0;
    for (std::size_t i = 0; i < RoundTripHistogram::kBounds.size(); ++i) {
        cumulative += histogram.counts[i];
        sample(out, std::string(name) + "_bucket",
               labels + ",le=\"" + number(RoundTripHistogram::kBounds[i]) + '"',
               static_cast<double>(cumulative));
    }
    // The last bucket takes the total rather than the running sum, so round trips above the
    // highest bound are included: with 3, 2, 0 and a total of 6 it reads 6. The format requires it
    // to equal _count, which is written from the same field.
    sample(out, std::string(name) + "_bucket", labels + ",le=\"+Inf\"",
           static_cast<double>(histogram.count));
    sample(out, std::string(name) + "_sum", labels, histogram.sum);
    sample(out, std::string(name) + "_count", labels, static_cast<double>(histogram.count));
}

}  // namespace

std::string escapeLabelValue(const std::string& value)
{
    std::string escaped;
    escaped.reserve(value.size());
    // One pass over the original characters, so a backslash added here is not escaped again: a"b
    // becomes a\"b.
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
    std::string out;
    out.reserve(256 + snapshot.devices.size() * 320);

    family(out, "ktohost_rounds_total", "counter",
           "Complete rounds per device: records sent to the host.");
    // The devices are gone through anew for each metric because the format wants all samples of a
    // metric together under its header. Whole counts print without a decimal point, 12 as "12",
    // and are exact up to 2^53.
    for (const auto& device : snapshot.devices)
        sample(out, "ktohost_rounds_total", deviceLabel(device), static_cast<double>(device.rounds));

    family(out, "ktohost_failed_passes_total", "counter",
           "Sampling passes that ended at a failed exchange, per device and kind of failure "
           "(the failure's text is in the events).");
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
    // A device without a round has no time to show; leaving its sample out keeps a reader from
    // taking zero for a round in 1970.
    for (const auto& device : snapshot.devices)
        if (device.lastRoundAt > 0.0)
            sample(out, "ktohost_last_round_timestamp_seconds", deviceLabel(device),
                   device.lastRoundAt);

    family(out, "ktohost_point_value", "gauge",
           "Present value of each point in the device's last round, with the point's name and "
           "units as the device gave them at the start.");
    // Until a device has values its points are absent instead of showing zeros that could pass for
    // measurements.
    for (const auto& device : snapshot.devices)
        if (device.hasValues)
            for (std::size_t i = 0; i < device.values.size(); ++i)
                sample(out, "ktohost_point_value", pointLabels(device, i),
                       shortestDecimal(device.values[i]));

    family(out, "ktohost_exchange_round_trip_seconds", "histogram",
           "Round-trip time of the BACnet exchanges, by outcome.");
    // Both outcomes belong to one metric, so they share the header above and differ in the outcome
    // label.
    histogram(out, "ktohost_exchange_round_trip_seconds", "outcome=\"done\"",
              snapshot.completedExchanges);
    histogram(out, "ktohost_exchange_round_trip_seconds", "outcome=\"failed\"",
              snapshot.failedExchanges);

    family(out, "ktohost_output_blocked", "gauge",
           "1 while standard output has not drained for a while: sampling waits for it.");
    sample(out, "ktohost_output_blocked", "", snapshot.outputBlocked ? 1.0 : 0.0);

    family(out, "ktohost_build_info", "gauge", "Always 1; the version of ktohost in its label.");
    sample(out, "ktohost_build_info", "version=\"" + escapeLabelValue(KTO_VERSION) + '"', 1.0);
    return out;
}

}  // namespace ktohost::web
