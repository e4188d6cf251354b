#pragma once

#include <boost/date_time/posix_time/posix_time_types.hpp>

// The host's 7-byte time value as stored in data records. The stand-in host
// fills it as: year (little-endian, two bytes), month 1-12, day 1-31,
// hour 0-23, minute 0-59, second 0-59. A not-a-date-time gives 7 zero bytes.
struct __attribute__((visibility("default"))) ttime {
    unsigned char year[2];
    unsigned char month;
    unsigned char day;
    unsigned char hour;
    unsigned char minute;
    unsigned char second;
};

static_assert(sizeof(ttime) == 7, "ttime is stored as exactly 7 bytes");
static_assert(alignof(ttime) == 1, "ttime sits unaligned inside packed records");

__attribute__((visibility("default"))) ttime get_ttime(boost::posix_time::ptime time);
