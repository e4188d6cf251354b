#pragma once

// Closing a sampling round: stamp, send, evaluate, batch rules, history.

#include <string>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "LineText.h"
#include "LocalSecondClock.h"
#include "host/ttime.h"

namespace round_completion {

// A signal id with index 3 set to '6' and index 8 set to '1'; ids shorter than
// 9 characters have none.
inline bool DeriveId(const std::string& signalId, std::string& derivedId)
{
    // Index 8 must exist before it is written below. For example, "1234567890" becomes
    // "1236567810".
    if (signalId.size() < 9) return false;
    derivedId = signalId;
    derivedId[3] = '6';
    derivedId[8] = '1';
    return true;
}

// The current value of an analog signal: numbers and booleans take part in
// the evaluation; absent, null, string, array and object values do not.
inline const Json::Value* AnalogValue(const Json::Value& values, const std::string& key)
{
    if (!values.isObject()) return nullptr;
    // Unlike operator[] on a non-const value, find adds no null member for an unknown key.
    const Json::Value* value = values.find(key.data(), key.data() + key.size());
    return value != nullptr && (value->isNumeric() || value->isBool()) ? value : nullptr;
}

}  // namespace round_completion

template <typename Record, typename Base, int SpId>
void UniDataDevice<Record, Base, SpId>::RoundDone()
{
    CompleteRound(StreamIsClassic());
}

template <typename Record, typename Base, int SpId>
void UniDataDevice<Record, Base, SpId>::CompleteRound(bool classicStream)
{
    std::lock_guard<std::recursive_mutex> guard(deviceMutex_);
    if (!this->dataReady_) this->dataReady_ = true;
    this->collectTime_ = local_second_clock::Now();
    data_.collect_time = get_ttime(this->collectTime_);
    this->SendSP(SpId, RecordBytes(), sizeof(Record), false);
    this->Reset();
    this->roundState_ = 1;
    this->alarmFlag_ = false;
    this->RunCheckThreshold();

    if (b_mode_ == 1) {
        this->GenJsonData();
        std::lock_guard<std::recursive_mutex> evaluation(thresholdMutex_);
        EvaluateAnalogSignals();
    } else if (b_mode_ == 5) {
        this->GenJsonData();
        std::lock_guard<std::recursive_mutex> evaluation(thresholdMutex_);
        CheckSignalThresholdMap(upThresholdMap_, true);
        CheckSignalThresholdMap(up2ThresholdMap_, true);
        CheckSignalThresholdMap(lowThresholdMap_, false);
        CheckSignalThresholdMap(low2ThresholdMap_, false);
    }

    {
        LineText line(classicStream);
        line << "rvSize is " << this->ruleValues_.size();
        line.write();
    }
    const bool batchAlarm = this->DoBatchCheckThreshold(this->ruleValues_);
    this->alarmFlag_ = batchAlarm || this->alarmFlag_;
    this->SaveDeviceHistory(RecordBytes(), sizeof(Record));
    this->ruleValues_.clear();
}

// A host call may re-enter the device and rebuild the table or replace the
// current values: the walk goes over the keys the table had when it began,
// looks each up again, and reads the value again after the host call.
template <typename Record, typename Base, int SpId>
void UniDataDevice<Record, Base, SpId>::EvaluateAnalogSignals()
{
    using round_completion::AnalogValue;
    if (!currentValues_.isObject()) return;
    for (const std::string& key : KeysOf(aiSignalMap_)) {
        const auto signal = aiSignalMap_.find(key);
        if (signal == aiSignalMap_.end()) continue;
        const std::string signalId = signal->second.first;
        const std::string signalName = signal->second.second;
        std::string derivedId;
        if (!round_completion::DeriveId(signalId, derivedId)) continue;
        const Json::Value* current = AnalogValue(currentValues_, key);
        if (current == nullptr) continue;
        this->CheckThreshold(derivedId, signalName, current->asFloat(), 1);
        current = AnalogValue(currentValues_, key);
        if (current != nullptr) CheckAOReport(derivedId, signalId, current->asFloat());
    }
}
