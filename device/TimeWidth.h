#pragma once

#include <ctime>

// Records are stamped and reports decided from the clock: with a 32-bit
// time_t both go wrong from January 2038. The build selects 64-bit time
// where the C library's default is 32 bits.
static_assert(sizeof(std::time_t) == 8,
              "the plug-in needs a 64-bit time_t (-D_TIME_BITS=64 -D_FILE_OFFSET_BITS=64)");
