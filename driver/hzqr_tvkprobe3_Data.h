#pragma once

#include <cstdint>

#include "host/ttime.h"

// The model's data record: 27 bytes, packed, fields in the processor's byte order.
struct __attribute__((packed)) hzqr_tvkprobe3_Data_t {
    std::uint32_t data_id;
    float point_values[4];
    ttime collect_time;
};

static_assert(sizeof(hzqr_tvkprobe3_Data_t) == 27, "the record is exchanged as 27 bytes");
