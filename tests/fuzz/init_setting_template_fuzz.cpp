// InitSetting of the generic device with arbitrary JSON settings, followed
// by a round on what they loaded. Besides the settings the plug-in reads, an
// input may carry "currentValues" (the values the round evaluates) and
// "aoSettings" (the host's report settings per signal id: an array of
// absolute band, percentage band, period in minutes, last value and last
// report time; a null or missing element leaves that test off). Exceptions
// of the JSON library and of the INI reader reach the host as written;
// anything else is a finding.
#include <boost/property_tree/exceptions.hpp>
#include <json/value.h>

#include "FuzzSupport.h"
#include "TemplateDevice.h"

namespace {

// The element at index when it is a number.
const Json::Value* NumberAt(const Json::Value& values, Json::ArrayIndex index)
{
    return index < values.size() && values[index].isNumeric() ? &values[index] : nullptr;
}

KtoVDevice::BAOSetting ReportSetting(const Json::Value& values)
{
    KtoVDevice::BAOSetting s;
    if (const auto* band = NumberAt(values, 0)) {
        s.absoluteEnabled = true;
        s.absoluteBand = band->asFloat();
    }
    if (const auto* band = NumberAt(values, 1)) {
        s.percentEnabled = true;
        s.percentBand = band->asFloat();
    }
    if (const auto* period = NumberAt(values, 2)) {
        s.periodEnabled = true;
        s.periodMinutes = period->asFloat();
    }
    if (const auto* last = NumberAt(values, 3)) s.lastReportValue = last->asFloat();
    const auto* time = NumberAt(values, 4);
    if (time && time->isUInt()) s.lastReportTime = time->asUInt();
    return s;
}

void FillReportSettings(const Json::Value& settings,
                        std::map<std::string, KtoVDevice::BAOSetting>& out)
{
    if (!settings.isObject()) return;
    for (auto it = settings.begin(); it != settings.end(); ++it)
        if (it->isArray()) out[it.name()] = ReportSetting(*it);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::SilenceStdout();
    fuzzsupport::WorkDirWithExampleSignals();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Json::Value settings;
    if (!fuzzsupport::ParseJson(data, size, settings)) return 0;
    TemplateDevice device;
    if (settings.isObject()) {
        device.chooseCurrentValues(settings["currentValues"]);
        FillReportSettings(settings["aoSettings"], device.aoSettings_);
    }

    try {
        device.InitSetting(settings);
    } catch (const Json::Exception&) {
        return 0;
    } catch (const boost::property_tree::ptree_error&) {
        return 0;
    }
    const unsigned char cached[sizeof(hzqr_tvkprobe3_Data_t)] = {};
    try {
        FUZZ_CHECK(device.LoadFromCache(cached, sizeof cached) == 1);
    } catch (const Json::Exception&) {
    }
    FUZZ_CHECK(RoundsSentAndSavedWhole(device.journal()));
    return 0;
}
