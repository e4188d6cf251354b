#pragma once

#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

#include "desk_host/host_event.h"

namespace ktohost::web {

// A query value that cannot be used; its text names the parameter and what
// it needs, for a 400 answer.
class BadQuery : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// The query's parameters, each given at most once and each one of known;
// throws BadQuery otherwise.
std::map<std::string, std::string> queryParameters(const std::multimap<std::string, std::string>& given,
                                                   const std::set<std::string>& known);

// An integer in low..high.
unsigned long integerValue(const std::string& name, const std::string& text, unsigned long low,
                           unsigned long high);
// A finite number of seconds since the epoch.
double epochSecondsValue(const std::string& name, const std::string& text);
// A comma-separated list of event names ("record-sent,exchange-failed").
std::set<HostEvent::Kind> kindsValue(const std::string& name, const std::string& text);

}  // namespace ktohost::web
