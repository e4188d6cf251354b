#pragma once

// The local time of a round's stamp, as boost::posix_time::second_clock::
// local_time() gives it, worked out once per second for all devices of the
// process: the C library's conversion is the dearest step of a round, and
// the devices of one host complete their rounds within the same seconds.
// A change of time zone (a new TZ read by tzset, localtime or mktime) shows
// at once: the C library's zone variables are part of what the cached value
// was computed for.

#include <ctime>
#include <mutex>
#include <stdexcept>

#include <time.h>

#include <boost/date_time/posix_time/posix_time_types.hpp>

namespace local_second_clock {

namespace detail {

// What the C library converts with: its zone names, the offset of standard
// time and whether the zone has summer time. tzset and the conversions set
// them whenever they read a zone.
struct Zone {
    const char* names[2];
    long offset;
    int summer;

    static Zone Current() { return Zone{{tzname[0], tzname[1]}, timezone, daylight}; }
    bool operator==(const Zone& other) const
    {
        return names[0] == other.names[0] && names[1] == other.names[1] && offset == other.offset &&
               summer == other.summer;
    }
};

// Days from 1970-01-01 to a day of the proleptic Gregorian calendar.
inline long DaysFromCivil(long year, unsigned month, unsigned day)
{
    year -= month <= 2;
    const long era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<long>(dayOfEra) - 719468;
}

// The time the broken-down parts name, as ptime(date(y, m, d),
// time_duration(h, m, s)) gives it for parts localtime_r produced.
inline boost::posix_time::ptime FromParts(const std::tm& parts)
{
    using namespace boost::posix_time;
    const ptime epoch(boost::gregorian::date(1970, boost::gregorian::Jan, 1));
    const long days = DaysFromCivil(parts.tm_year + 1900L, static_cast<unsigned>(parts.tm_mon + 1),
                                    static_cast<unsigned>(parts.tm_mday));
    return epoch + boost::gregorian::days(days) + time_duration(parts.tm_hour, parts.tm_min, parts.tm_sec);
}

struct Cache {
    std::mutex mutex;
    bool filled = false;
    std::time_t second = 0;
    Zone zone{};
    boost::posix_time::ptime time;
};

inline Cache cache;

}  // namespace detail

// The local time at second `now`, computed again only when the second or
// the zone differs from the last call's.
inline boost::posix_time::ptime LocalTimeAt(std::time_t now)
{
    detail::Cache& cache = detail::cache;
    std::lock_guard<std::mutex> guard(cache.mutex);
    if (!cache.filled || cache.second != now || !(cache.zone == detail::Zone::Current())) {
        std::tm parts;
        if (localtime_r(&now, &parts) == nullptr)
            throw std::runtime_error("could not convert calendar time to local time");
        cache.time = detail::FromParts(parts);
        cache.second = now;
        cache.zone = detail::Zone::Current();
        cache.filled = true;
    }
    return cache.time;
}

// The local time now, to the second.
inline boost::posix_time::ptime Now()
{
    return LocalTimeAt(std::time(nullptr));
}

}  // namespace local_second_clock
