#include "hzqr_tvkprobe3.h"

#include <chrono>
#include <cstddef>
#include <cstring>
#include <exception>
#include <string>

#include "ExchangeLock.h"
#include "PointTable.h"
#include "device/LineText.h"
#include "device/LogLine.h"

// Instantiated in plugin/DeviceSettings.cpp and plugin/DeviceEvaluation.cpp,
// which are compiled for size.
extern template bool UniDataDevice<hzqr_tvkprobe3_Data_t, KtoBacNetDevice, 5156>::InitSetting(const Json::Value&);
extern template void UniDataDevice<hzqr_tvkprobe3_Data_t, KtoBacNetDevice, 5156>::EvaluateAnalogSignals();
extern template void UniDataDevice<hzqr_tvkprobe3_Data_t, KtoBacNetDevice, 5156>::CheckSignalThresholdMap(
    ThresholdTable&, bool);

namespace {

constexpr std::chrono::seconds kSamplePause{5};

// Reports a pass that an exception ended. Its own failure is dropped (a host
// that turned on exceptions for std::cout, whose standard output failed), so
// that nothing on the sampling thread ends the host process.
void ReportAbortedPass(const char* what) noexcept
{
    try {
        LogLine(std::string("hzqr_tvkprobe3 sample pass aborted: ") + what);
    } catch (...) {
    }
}

}  // namespace

hzqr_tvkprobe3::hzqr_tvkprobe3()
{
    deviceType_ = "hzqr_tvkprobe3";
    socketOption_ = true;
}

hzqr_tvkprobe3::~hzqr_tvkprobe3()
{
    StopSampling();
}

// The settings are applied under the device lock, so that the sampling
// thread's first pass waits until they are complete; a later call waits for
// a round under way, never for an exchange.
bool hzqr_tvkprobe3::InitSetting(const Json::Value& settings)
{
    std::lock_guard<std::recursive_mutex> guard(deviceMutex_);
    data_.data_id = DataId();
    if (!sampleThread_)
        sampleThread_.reset(new SamplingThread([this] { sample_data(nullptr); }));
    return UniDataDevice::InitSetting(settings);
}

int hzqr_tvkprobe3::process_data(int, unsigned char*, int)
{
    return 0;
}

int hzqr_tvkprobe3::RefreshStatus()
{
    return 0;
}

void hzqr_tvkprobe3::RunCheckThreshold()
{
}

// Runs a pass, then waits 5 seconds, until the device is destroyed. Nothing
// thrown by a pass may end the host process: it is reported and the loop
// goes on.
void hzqr_tvkprobe3::sample_data(void*)
{
    while (!stop_.requested()) {
        try {
            do_sample();
        } catch (const std::exception& error) {
            ReportAbortedPass(error.what());
        } catch (...) {
            ReportAbortedPass("unknown exception");
        }
        if (stop_.waitFor(kSamplePause)) break;
    }
}

// The exchanges run without the device lock, so that a host call never
// waits for the network; the values are kept until the pass ends, then
// stored and the round run under the lock. So every record sent or saved
// holds either restored bytes or one pass's four values, and a pass that
// fails, or is ended by an exception, still leaves the values it read.
// Lock order: the device lock may be held when bacnetMutex_ is taken (a
// host may take it inside any call), never the other way round.
void hzqr_tvkprobe3::do_sample()
{
    LogLine("hzqr_tvkprobe3::RefreshStatus");
    // Settings are applied under the device lock, the host's own InitSetting
    // included, which may set the address: the first pass reads it once they
    // are complete (later ones once a round under way is).
    std::string address;
    {
        std::lock_guard<std::recursive_mutex> settled(deviceMutex_);
        address = peerAddress_;
    }
    if (address.empty()) return;
    const bool classicStream = StreamIsClassic();
    float values[4];
    int read = 0;
    try {
        while (read < 4 && !stop_.requested() && sample_point(address, read, values, classicStream)) ++read;
    } catch (...) {
        StoreValues(values, read);
        throw;
    }
    std::lock_guard<std::recursive_mutex> record(deviceMutex_);
    StoreValues(values, read);
    if (read == 4) CompleteRound(classicStream);
}

// One exchange under bacnetMutex_, with its value line or failure line;
// false when the pass must end.
bool hzqr_tvkprobe3::sample_point(const std::string& address, int index, float* values, bool classicStream)
{
    const std::int32_t instance = kPointInstances[index];
    ExchangeLock exchange(bacnetMutex_);
    if (Send_Read_Property_Request_Address(OBJECT_ANALOG_INPUT, static_cast<unsigned int>(instance),
                                           PROP_PRESENT_VALUE, BACNET_ARRAY_ALL) == 0) {
        LogLine("send failed");
        return false;
    }
    if (Receive() == 0) {
        LogLine("receive failed");
        return false;
    }
    values[index] = presentValue_;
    LineText line(classicStream);
    line << address << " get 0 " << instance << " value:" << values[index];
    line.write();
    return true;
}

void hzqr_tvkprobe3::StoreValues(const float* values, int count)
{
    std::lock_guard<std::recursive_mutex> record(deviceMutex_);
    std::memcpy(reinterpret_cast<unsigned char*>(&data_) + offsetof(hzqr_tvkprobe3_Data_t, point_values),
                values, sizeof(float) * static_cast<std::size_t>(count));
}

// Ends the sampling loop promptly, also from within its 5-second wait, and
// waits for it, an exchange in flight included; from the sampling thread
// itself the thread is let go instead.
void hzqr_tvkprobe3::StopSampling()
{
    if (!sampleThread_) return;
    stop_.request();
    sampleThread_->finish();
}
