/*
 * Gives device models one base that holds a device's working data and declares the host operations
 * they call or override. Setup goes through Init or InitV and through InitSetting; round data is
 * shared with the host in the public members, and the check, report and history operations act on
 * values passed to them. Plug-ins compile this layout in, so adding or reordering virtuals or
 * fields means rebuilding them.
 */
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <json/value.h>

#include "KtoController.h"
#include "VDeviceInterface.h"
#include "rule_value.h"

// A virtual device of the host: settings, data sending, alarm and report
// services, history. Members below are maintained by the host and read or
// written by device models during a round.
class __attribute__((visibility("default"))) KtoVDevice : public VDeviceInterface {
public:
    // Change-of-value report setting of one analog signal.
    struct BAOSetting {
        bool absoluteEnabled = false;
        float absoluteBand = 0.0f;
        bool percentEnabled = false;
        float percentBand = 0.0f;
        bool periodEnabled = false;
        float periodMinutes = 0.0f;
        std::uint32_t lastReportTime = 0;
        float lastReportValue = 0.0f;

        // These initialisers take precedence over the ones at the three switches; the bands, the
        // period and the last report keep their field defaults.
        BAOSetting() : absoluteEnabled(false), percentEnabled(false), periodEnabled(false) {}
    };

    KtoVDevice();
    ~KtoVDevice() override;

    int DeviceIoControl(int code, const void* in, int inLen, void* out, int outLen,
                        int& returned) override;

    virtual void Reset();
    virtual bool InitV(KtoVDevice* parent, unsigned int dataId, const Json::Value& config);
    // The weak pointer does not keep the controller alive, so an override that uses it must lock
    // it and test the result.
    virtual bool Init(std::weak_ptr<KtoController> controller, unsigned int dataId,
                      const Json::Value& config);
    virtual bool InitSetting(const Json::Value& settings);
    virtual bool IsSupportDevice(const std::string& deviceType) const;
    virtual std::shared_ptr<KtoVDevice> GetChildVDevice(unsigned int) { return {}; }
    virtual std::vector<std::shared_ptr<KtoVDevice>> GetAllChildVDevices() { return {}; }
    virtual int SendSP(int spId, const unsigned char* data, unsigned int len, bool delayed);
    virtual int SendDelayData(int spId);
    virtual int SendDoData(int channel, char value);
    virtual int ReadDi(int channel);
    virtual float ReadAi(int channel);
    virtual float Get_SP_Value(unsigned int spId, const std::string& key);

    int CheckThreshold(const std::string& signalId, const std::string& signalName,
                       const float& value, int source);
    bool CheckAOReport(const std::string& signalId, float value);
    int CheckThresholdBool(int level, const std::string& signalKey, const std::string& alarmId,
                           const std::string& valueText, const std::string& message, bool active,
                           unsigned short source);
    bool DoBatchCheckThreshold(const std::vector<rule_value>& rules);
    int SaveDeviceHistory(const unsigned char* data, unsigned int len);

    // Reading an absent signal with operator[] inserts a setting with all three switches off; find
    // tests for one without changing the map.
    std::map<std::string, BAOSetting> aoSettings_;
    std::uint16_t roundState_ = 0;
    // Starts as not-a-date-time, which get_ttime turns into seven zero bytes.
    boost::posix_time::ptime collectTime_;
    bool dataReady_ = false;
    bool alarmFlag_ = false;
    std::vector<rule_value> ruleValues_;
    std::map<std::string, int> signalLevels_;
    std::map<std::string, float> signalValues_;
};
