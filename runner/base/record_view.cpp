/*
 * Decodes the fixed layout of a sensor record into a RecordView and writes such a view as text.
 * The fields are copied out with memcpy, since the data need not be aligned for them. The append
 * functions add to a string of the caller's, which describeRecord uses to build a text of its own.
 */
#include "record_view.h"

#include <charconv>
#include <cstring>

#include "host/ttime.h"

namespace ktohost {

namespace {

std::string timeText(const ttime& stamp)
{
    // Low octet first: 0xE9, 0x07 gives 0x07E9, which is 2025.
    const unsigned year = stamp.year[0] | (static_cast<unsigned>(stamp.year[1]) << 8);
    // Each field is checked by itself, so day 31 passes in every month. The limits also keep each
    // of these fields within two digits.
    if (stamp.month < 1 || stamp.month > 12 || stamp.day < 1 || stamp.day > 31 ||
        stamp.hour > 23 || stamp.minute > 59 || stamp.second > 59)
        return std::string();
    // "YYYY-MM-DD hh:mm:ss"
    char text[] = "0000-00-00 00:00:00";
    const auto put = [&text](std::size_t at, unsigned value, std::size_t digits) {
        // Fills from the last digit backwards, so 3 in two places becomes "03". Digits that do not
        // fit are dropped.
        for (std::size_t i = digits; i-- > 0; value /= 10) text[at + i] = static_cast<char>('0' + value % 10);
    };
    put(0, year, 4);
    put(5, stamp.month, 2);
    put(8, stamp.day, 2);
    put(11, stamp.hour, 2);
    put(14, stamp.minute, 2);
    put(17, stamp.second, 2);
    // Two octets reach 65535, but put kept only the last four digits. The whole year goes before
    // the rest, so 12025 gives "12025-" and not "2025-".
    if (year > 9999) return std::to_string(year) + (text + 4);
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

void appendValueText(std::string& text, float value)
{
    // Seven digits with sign, point and exponent, such as -1.234567e-38, take 13 characters, so
    // the result of to_chars needs no check for space.
    char number[32];
    number[0] = ' ';
    const auto end = std::to_chars(number + 1, number + sizeof number, static_cast<double>(value),
                                   std::chars_format::general, 7);
    text.append(number, end.ptr);
}

void appendRecordText(std::string& text, const RecordView& record)
{
    text += "data id ";
    text += std::to_string(record.dataId);
    text += ", values";
    for (const float value : record.values) appendValueText(text, value);
    text += ", collected ";
    text += record.collectedAt.empty() ? "(no time)" : record.collectedAt.c_str();
}

std::string describeRecord(const RecordView& record)
{
    std::string text;
    appendRecordText(text, record);
    return text;
}

}  // namespace ktohost
