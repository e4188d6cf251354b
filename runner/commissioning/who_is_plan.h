#pragma once

#include <chrono>
#include <optional>
#include <vector>

#include "bacnet/who_is.h"

// The Who-Is requests of a discovery: a large site asked all at once
// answers with a storm of I-Ams, so a wide range is asked in chunks.
namespace ktohost {

// A range up to this wide is asked with one Who-Is.
constexpr std::uint32_t kWhoIsChunkWidth = 100;
// At most this many chunks: a wider range gets wider chunks.
constexpr std::size_t kMostWhoIsChunks = 100;
// The time between two chunks' Who-Is.
constexpr std::chrono::milliseconds kWhoIsPace{20};

// One Who-Is without a range when none is given; else the range cut into
// chunks of kWhoIsChunkWidth instances (or wider, so that there are at
// most kMostWhoIsChunks), lowest first.
std::vector<bacnet::WhoIs> whoIsPlan(const std::optional<bacnet::InstanceRange>& range);

}  // namespace ktohost
