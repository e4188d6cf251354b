#include "hzqr_tvkprobe3.h"

#include <chrono>
#include <cstring>
#include <exception>
#include <sstream>

#include <boost/thread/lock_types.hpp>

#include "PointTable.h"
#include "device/LogLine.h"

namespace {

constexpr std::chrono::seconds kSamplePause{5};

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
// a pass under way.
bool hzqr_tvkprobe3::InitSetting(const Json::Value& settings)
{
    std::lock_guard<std::recursive_mutex> guard(deviceMutex_);
    data_.data_id = DataId();
    if (!sampleThread_)
        sampleThread_.reset(new std::thread(&hzqr_tvkprobe3::sample_data, this, nullptr));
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
    while (!StopRequested()) {
        try {
            do_sample();
        } catch (const std::exception& error) {
            LogLine(std::string("hzqr_tvkprobe3 sample pass aborted: ") + error.what());
        } catch (...) {
            LogLine("hzqr_tvkprobe3 sample pass aborted: unknown exception");
        }
        std::unique_lock<std::mutex> lock(stopMutex_);
        stopWake_.wait_for(lock, kSamplePause, [this] { return stopRequested_; });
    }
}

void hzqr_tvkprobe3::do_sample()
{
    LogLine("hzqr_tvkprobe3::RefreshStatus");
    if (peerAddress_.empty()) return;
    // A cache restore waits for the whole pass, so every record sent holds
    // either the restored bytes or this pass's four values.
    std::lock_guard<std::recursive_mutex> record(deviceMutex_);
    for (int index = 0; index < 4; ++index) {
        if (StopRequested() || !sample_point(index)) return;
    }
    RoundDone();
}

bool hzqr_tvkprobe3::sample_point(int index)
{
    const std::int32_t instance = kPointInstances[index];
    boost::unique_lock<boost::mutex> exchange(bacnetMutex_);
    if (Send_Read_Property_Request_Address(OBJECT_ANALOG_INPUT, static_cast<unsigned int>(instance),
                                           PROP_PRESENT_VALUE, BACNET_ARRAY_ALL) == 0) {
        LogLine("send failed");
        return false;
    }
    if (Receive() == 0) {
        LogLine("receive failed");
        return false;
    }
    const float value = presentValue_;
    std::memcpy(reinterpret_cast<unsigned char*>(&data_) + offsetof(hzqr_tvkprobe3_Data_t, point_values) +
                    sizeof(float) * static_cast<std::size_t>(index),
                &value, sizeof value);
    std::ostringstream line;
    line << peerAddress_ << " get 0 " << instance << " value:" << value;
    LogLine(line.str());
    return true;
}

bool hzqr_tvkprobe3::StopRequested()
{
    std::lock_guard<std::mutex> lock(stopMutex_);
    return stopRequested_;
}

// Ends the sampling loop promptly, also from within its 5-second wait, and
// waits for it; from the sampling thread itself the thread is let go instead.
void hzqr_tvkprobe3::StopSampling()
{
    if (!sampleThread_) return;
    {
        std::lock_guard<std::mutex> lock(stopMutex_);
        stopRequested_ = true;
    }
    stopWake_.notify_all();
    if (sampleThread_->get_id() == std::this_thread::get_id())
        sampleThread_->detach();
    else
        sampleThread_->join();
}
