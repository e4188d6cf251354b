#pragma once

#include "device/UniDataDevice.h"
#include "driver/hzqr_tvkprobe3_Data.h"
#include "host/KtoBacNetDevice.h"
#include "hostsim/device_state.h"

// The generic device on the model's record, with its state open to tests.
// Its hooks leave a mark in the journal so that their place in a round shows.
class TestDevice : public UniDataDevice<hzqr_tvkprobe3_Data_t, KtoBacNetDevice, 5156> {
public:
    using UniDataDevice::aiSignalMap_;
    using UniDataDevice::alarmSignalIdMap_;
    using UniDataDevice::b_mode_;
    using UniDataDevice::currentValues_;
    using UniDataDevice::data_;
    using UniDataDevice::low2ThresholdMap_;
    using UniDataDevice::lowThresholdMap_;
    using UniDataDevice::nmAlarmIdMap_;
    using UniDataDevice::signalNameMap_;
    using UniDataDevice::up2ThresholdMap_;
    using UniDataDevice::upThresholdMap_;

    explicit TestDevice(unsigned int dataId = 17) { dataId_ = dataId; deviceType_ = "hzqr_tvkprobe3"; }

    int process_data(int, unsigned char*, int) override { return 0; }
    void GenJsonData() override { mark("GenJsonData"); }
    void RunCheckThreshold() override { mark("RunCheckThreshold"); }

    hostsim::Journal& journal() { return state()->journal; }
    std::shared_ptr<hostsim::DeviceState> state() { return hostsim::stateOf(this); }
    const unsigned char* bytes() const { return reinterpret_cast<const unsigned char*>(&data_); }

private:
    void mark(const char* op) { journal().add({op, {}, {}}); }
};
