#include "record_view.h"

#include <cstdio>
#include <cstring>

#include "host/ttime.h"

namespace ktohost {

namespace {

std::string timeText(const ttime& stamp)
{
    const unsigned year = stamp.year[0] | (static_cast<unsigned>(stamp.year[1]) << 8);
    if (stamp.month < 1 || stamp.month > 12 || stamp.day < 1 || stamp.day > 31 ||
        stamp.hour > 23 || stamp.minute > 59 || stamp.second > 59)
        return std::string();
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", year, stamp.month,
                  stamp.day, stamp.hour, stamp.minute, stamp.second);
    return text;
}

}  // namespace

std::optional<RecordView> viewRecord(const unsigned char* data, std::size_t size)
{
    if (data == nullptr || size != kRecordSize) return std::nullopt;
    RecordView view;
    std::memcpy(&view.dataId, data, sizeof view.dataId);
    std::memcpy(view.values.data(), data + 4, sizeof(float) * view.values.size());
    ttime stamp;
    std::memcpy(&stamp, data + 20, sizeof stamp);
    view.collectedAt = timeText(stamp);
    return view;
}

std::string describeRecord(const RecordView& record)
{
    std::string text = "data id " + std::to_string(record.dataId) + ", values";
    for (const float value : record.values) {
        char number[32];
        std::snprintf(number, sizeof number, " %.7g", static_cast<double>(value));
        text += number;
    }
    text += ", collected " + (record.collectedAt.empty() ? "(no time)" : record.collectedAt);
    return text;
}

}  // namespace ktohost
