#pragma once

#include <vector>

#include <json/value.h>

#include "device/UniDataDevice.h"
#include "driver/hzqr_tvkprobe3_Data.h"
#include "host/KtoBacNetDevice.h"
#include "hostsim/device_state.h"

// The generic device on the model's record, without a sampling thread. Its
// evaluation hook brings in the current values a fuzz input chose, so that
// rounds reach the threshold evaluation and the report decision.
class TemplateDevice : public UniDataDevice<hzqr_tvkprobe3_Data_t, KtoBacNetDevice, 5156> {
public:
    using UniDataDevice::aiSignalMap_;

    TemplateDevice()
    {
        dataId_ = 17;
        deviceType_ = "hzqr_tvkprobe3";
    }

    int process_data(int, unsigned char*, int) override { return 0; }
    // The current values of the following rounds.
    void chooseCurrentValues(const Json::Value& values) { values_ = values; }
    void GenJsonData() override { currentValues_ = values_; }

    hostsim::Journal& journal() { return hostsim::stateOf(this)->journal; }

private:
    Json::Value values_;
};

// Each round sends the record whole and saves exactly what it sent.
inline bool RoundsSentAndSavedWhole(const hostsim::Journal& journal)
{
    std::vector<std::vector<unsigned char>> sent, saved;
    for (const auto& call : journal.calls()) {
        if (call.op == "SendSP") sent.push_back(call.bytes);
        if (call.op == "SaveDeviceHistory") saved.push_back(call.bytes);
    }
    for (const auto& record : sent)
        if (record.size() != sizeof(hzqr_tvkprobe3_Data_t)) return false;
    return sent == saved;
}
