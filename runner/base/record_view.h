#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace ktohost {

// The sensor record as the host receives it: data id (uint32) at 0, four
// floats at 4, the 7-byte ttime at 20, all in the processor's byte order.
constexpr std::size_t kRecordSize = 27;

struct RecordView {
    std::uint32_t dataId = 0;
    std::array<float, 4> values{};
    // "YYYY-MM-DD HH:MM:SS"; empty when the ttime holds no valid time.
    std::string collectedAt;
};

// The fields of a record, or nothing when size is not kRecordSize.
std::optional<RecordView> viewRecord(const unsigned char* data, std::size_t size);

// Appends " " and the value as printf's "%.7g" writes it, without the
// stack and time printf takes: a round's line is written on the sampling
// thread of each of thousands of devices.
void appendValueText(std::string& text, float value);

// "data id 7, values 21.5 17.5 55 96.25, collected 2025-03-04 05:06:07",
// appended to text or as a text of its own.
void appendRecordText(std::string& text, const RecordView& record);
std::string describeRecord(const RecordView& record);

}  // namespace ktohost
