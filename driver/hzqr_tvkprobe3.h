#pragma once

#include <memory>
#include <string>

#include "SamplingThread.h"
#include "StopSignal.h"
#include "device/UniDataDevice.h"
#include "host/KtoBacNetDevice.h"
#include "hzqr_tvkprobe3_Data.h"

// The sensor model: reads four BACnet analog-input points every 5 seconds
// into its record and completes a round after every complete pass.
class hzqr_tvkprobe3 : public UniDataDevice<hzqr_tvkprobe3_Data_t, KtoBacNetDevice, 5156> {
public:
    hzqr_tvkprobe3();
    ~hzqr_tvkprobe3() override;

    bool InitSetting(const Json::Value& settings) override;
    int process_data(int fd, unsigned char* data, int len) override;
    int RefreshStatus() override;
    void RunCheckThreshold() override;

private:
    void sample_data(void*);
    void do_sample();
    // Reads point index into values[index]; false when the pass must end.
    // classicStream: StreamIsClassic() as the pass found it.
    bool sample_point(const std::string& address, int index, float* values, bool classicStream);
    // Copies the first count point values into the record, under the device lock.
    void StoreValues(const float* values, int count);
    void StopSampling();

    std::unique_ptr<SamplingThread> sampleThread_;
    StopSignal stop_;
};
