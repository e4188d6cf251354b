/*
 * Packs a Boost time into the byte fields of a ttime, dropping fractions of a second.
 */
#include "../host/ttime.h"

#include <boost/date_time/posix_time/posix_time.hpp>

ttime get_ttime(boost::posix_time::ptime time)
{
    ttime out{};
    // not_a_date_time and the infinities have no calendar fields, so they give an all-zero ttime.
    if (time.is_special()) return out;
    const auto date = time.date();
    const auto clock = time.time_of_day();
    const unsigned year = static_cast<unsigned>(date.year());
    // Low byte first: 2024 is 0x07E8, stored as 0xE8, 0x07.
    out.year[0] = static_cast<unsigned char>(year & 0xFF);
    out.year[1] = static_cast<unsigned char>(year >> 8);
    out.month = static_cast<unsigned char>(date.month().as_number());
    out.day = static_cast<unsigned char>(date.day().as_number());
    out.hour = static_cast<unsigned char>(clock.hours());
    out.minute = static_cast<unsigned char>(clock.minutes());
    out.second = static_cast<unsigned char>(clock.seconds());
    return out;
}
