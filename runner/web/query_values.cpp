/*
 * Turns the text of a request's query into checked values, or throws BadQuery naming the
 * parameter, what it needs and what came. queryParameters runs first and leaves one text for each
 * name given; the other functions each parse one such text as a whole, so stray characters refuse
 * a value and are not dropped.
 */
#include "query_values.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "event_feed.h"

namespace ktohost::web {

namespace {

[[noreturn]] void refuse(const std::string& name, const std::string& needs, const std::string& text)
{
    throw BadQuery(name + " needs " + needs + ", got \"" + text + "\"");
}

}  // namespace

std::map<std::string, std::string> queryParameters(const std::multimap<std::string, std::string>& given,
                                                   const std::set<std::string>& known)
{
    std::map<std::string, std::string> parameters;
    for (const auto& [name, value] : given) {
        if (known.count(name) == 0) throw BadQuery("unknown query parameter \"" + name + "\"");
        if (!parameters.emplace(name, value).second)
            throw BadQuery("query parameter " + name + " is given more than once");
    }
    return parameters;
}

unsigned long integerValue(const std::string& name, const std::string& text, unsigned long low,
                           unsigned long high)
{
    const std::string needs = "an integer in " + std::to_string(low) + ".." + std::to_string(high);
    // strtoull alone would skip leading blanks and accept a sign, turning "-1" into a huge number.
    // The largest 64-bit value has 20 digits.
    if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != std::string::npos)
        refuse(name, needs, text);
    // strtoull sets errno on overflow but never clears it; twenty nines pass the length check and
    // are caught by ERANGE.
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
    if (errno == ERANGE || value < low || value > high) refuse(name, needs, text);
    return static_cast<unsigned long>(value);
}

double epochSecondsValue(const std::string& name, const std::string& text)
{
    std::istringstream in(text);
    // The decimal point is a dot whatever the global locale.
    in.imbue(std::locale::classic());
    double value = 0.0;
    in >> std::noskipws >> value;
    // "12x" parses as 12 but stops before the end, so eof is unset and it is refused.
    if (text.empty() || in.fail() || !in.eof() || !std::isfinite(value))
        refuse(name, "a number of seconds since the epoch", text);
    return value;
}

std::set<HostEvent::Kind> kindsValue(const std::string& name, const std::string& text)
{
    const auto kinds = kindsNamed(text);
    if (!kinds) refuse(name, "event names such as record-sent,exchange-failed", text);
    return *kinds;
}

}  // namespace ktohost::web
