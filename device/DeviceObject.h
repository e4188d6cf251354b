/*
 * Starts a device with an all-zero record in mode 1, and lets a cached record stand in for a
 * sampled one by passing it through the same RoundDone as a fresh round.
 */
#pragma once

// Construction, destruction, cache restore and the empty hooks.

#include <cstring>

template <typename Record, typename Base, int SpId>
UniDataDevice<Record, Base, SpId>::UniDataDevice() : b_mode_(1), currentValues_(Json::nullValue)
{
    std::memset(static_cast<void*>(&data_), 0, sizeof(Record));
}

template <typename Record, typename Base, int SpId>
UniDataDevice<Record, Base, SpId>::~UniDataDevice() = default;

template <typename Record, typename Base, int SpId>
int UniDataDevice<Record, Base, SpId>::LoadFromCache(const unsigned char* data, int len)
{
    if (data == nullptr || len != static_cast<int>(sizeof(Record))) return 0;
    // RoundDone locks this mutex again, which its recursive type allows; holding it from here
    // keeps another round from coming between the copy and the send.
    std::lock_guard<std::recursive_mutex> guard(deviceMutex_);
    std::memcpy(static_cast<void*>(&data_), data, sizeof(Record));
    this->dataReady_ = true;
    this->RoundDone();
    return 1;
}

template <typename Record, typename Base, int SpId>
void UniDataDevice<Record, Base, SpId>::RunCheckThreshold()
{
}

template <typename Record, typename Base, int SpId>
void UniDataDevice<Record, Base, SpId>::GenJsonData()
{
}
