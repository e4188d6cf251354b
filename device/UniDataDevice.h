#pragma once

#include <map>
#include <mutex>
#include <string>
#include <utility>

#include <json/value.h>

#include "host/KtoVDevice.h"
#include "KeysOf.h"
#include "ThresholdTable.h"
#include "TimeWidth.h"

// Turns a fixed-size record type, a host device class and the id under which
// records are sent into a complete device: record, evaluation mode, signal and
// threshold tables, settings, round completion and cache restore. A concrete
// model derives from it and only fills the record.
template <typename Record, typename Base, int SpId>
class UniDataDevice : public Base {
public:
    UniDataDevice();
    ~UniDataDevice() override;

    using Base::LoadFromCache;
    int LoadFromCache(const unsigned char* data, int len) override;
    void RoundDone() override;
    bool InitSetting(const Json::Value& settings) override;
    int process_data(int fd, unsigned char* data, int len) override = 0;
    virtual void RunCheckThreshold();
    virtual void GenJsonData();

    void CheckSignalThresholdMap(ThresholdTable& table, bool upper);
    bool CheckAOReport(const std::string& derivedId, const std::string& signalId, float value);

protected:
    // RoundDone with the answer of StreamIsClassic() a sampling pass already has.
    void CompleteRound(bool classicStream);
    const unsigned char* RecordBytes() const { return reinterpret_cast<const unsigned char*>(&data_); }

    Record data_;
    int b_mode_;
    std::map<std::string, std::string> nmAlarmIdMap_;
    std::map<std::string, std::string> signalNameMap_;
    std::map<std::string, std::string> alarmSignalIdMap_;
    ThresholdTable upThresholdMap_;
    ThresholdTable up2ThresholdMap_;
    ThresholdTable lowThresholdMap_;
    ThresholdTable low2ThresholdMap_;
    // Held by a round across its per-signal evaluation, taken under the
    // device lock. Recursive: a host callback made under it (CheckThreshold,
    // CheckAOReport, CheckThresholdBool) may start a round on the same thread.
    std::recursive_mutex thresholdMutex_;
    Json::Value currentValues_;
    std::map<std::string, std::pair<std::string, std::string>> aiSignalMap_;
    // Serialises every write of the record, every round and every loading
    // step, so that a record is only sent or saved whole and tables are never
    // read half-built. Recursive: a host callback may re-enter the device.
    std::recursive_mutex deviceMutex_;

private:
    void LoadSignalFile();
    void LoadThresholdTables(const Json::Value& root);
    void LoadAlarmIdMapping(const Json::Value& settings);
    void EvaluateAnalogSignals();
};

#include "DeviceObject.h"
#include "SettingsLoading.h"
#include "SignalFile.h"
#include "ThresholdTables.h"
#include "RoundCompletion.h"
#include "ThresholdEvaluation.h"
#include "AnalogReport.h"
#include "AlarmIdMapping.h"
