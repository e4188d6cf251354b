#include "point_fault.h"

#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "bacnet_simulator.h"
#include "names.h"

namespace bacnet {

PointFault PointFault::none()
{
    return PointFault{};
}

// Leaves delay at 0 and nonRealType at Unsigned, so kinds that need other values there go through
// delayed or nonReal.
PointFault PointFault::of(Kind kind)
{
    PointFault fault;
    fault.kind = kind;
    return fault;
}

PointFault PointFault::delayed(std::chrono::milliseconds delay)
{
    PointFault fault;
    fault.kind = Kind::Delay;
    fault.delay = delay;
    return fault;
}

PointFault PointFault::nonReal(AppTag type)
{
    if (type != AppTag::Null && type != AppTag::Boolean && type != AppTag::Unsigned &&
        type != AppTag::Enumerated)
        throw std::invalid_argument("non-REAL fault type must be Null, Boolean, Unsigned or Enumerated");
    PointFault fault;
    fault.kind = Kind::NonReal;
    fault.nonRealType = type;
    return fault;
}

PointFault PointFault::unreliable(std::uint32_t reliability)
{
    if (reliability == kNoFaultDetected)
        throw std::invalid_argument("a fault's reliability is not no-fault-detected");
    PointFault fault;
    fault.kind = Kind::Unreliable;
    fault.reliability = reliability;
    return fault;
}

namespace {

using Kind = PointFault::Kind;

struct KindName {
    Kind kind;
    const char* name;
};

constexpr KindName kKindNames[] = {
    {Kind::NoAnswer, "no-answer"}, {Kind::Delay, "delay"},
    {Kind::Error, "error"},        {Kind::Reject, "reject"},
    {Kind::Abort, "abort"},        {Kind::WrongInvokeId, "wrong-invoke-id"},
    {Kind::Malformed, "malformed"}, {Kind::NonReal, "non-real"},
    {Kind::OutOfService, "out-of-service"}, {Kind::Unreliable, "fault"},
};

constexpr const char* kUnreliableForm = "fault:RELIABILITY";

constexpr const char* kForm = "[DEVICE:]INSTANCE=KIND[:SECONDS]";

std::uint32_t deviceOf(const std::string& text, const std::string& setting)
{
    // end stays null unless the text starts with a digit, so the one test below also catches empty
    // text, signs and leading blanks, which strtoull would let through. A number too long for it
    // comes back as its maximum and fails the range test.
    char* end = nullptr;
    const unsigned long long device =
        text.empty() || text[0] < '0' || text[0] > '9' ? 0 : std::strtoull(text.c_str(), &end, 10);
    if (!end || *end != '\0' || device > 0xFFFFFFFFull)
        throw std::invalid_argument("\"" + setting + "\": DEVICE must be a number, 0..4294967295");
    return static_cast<std::uint32_t>(device);
}

std::uint32_t instanceOf(const std::string& text, const std::string& setting)
{
    char* end = nullptr;
    const unsigned long instance =
        text.empty() || text[0] < '0' || text[0] > '9' ? 0 : std::strtoul(text.c_str(), &end, 10);
    if (!end || *end != '\0' || instance < BacnetSimulator::kFirstInstance ||
        instance > BacnetSimulator::kLastInstance)
        throw std::invalid_argument("\"" + setting + "\": INSTANCE must be one of " +
                                    std::to_string(BacnetSimulator::kFirstInstance) + ".." +
                                    std::to_string(BacnetSimulator::kLastInstance));
    return static_cast<std::uint32_t>(instance);
}

std::chrono::milliseconds lastingOf(const std::string& text, const std::string& setting)
{
    char* end = nullptr;
    // strtod also takes "inf" and "nan", hence the isfinite test. The upper limit keeps the
    // milliseconds, at most 1e12, well inside a long long.
    const double seconds = text.empty() ? 0.0 : std::strtod(text.c_str(), &end);
    if (!end || *end != '\0' || !std::isfinite(seconds) || seconds <= 0.0 || seconds > 1e9)
        throw std::invalid_argument("\"" + setting + "\": SECONDS must be a positive number");
    return std::chrono::milliseconds(static_cast<long long>(std::llround(seconds * 1000.0)));
}

}  // namespace

const char* faultKindName(PointFault::Kind kind)
{
    for (const auto& entry : kKindNames)
        if (entry.kind == kind) return entry.name;
    return "none";
}

std::optional<PointFault::Kind> faultKindNamed(const std::string& name)
{
    for (const auto& entry : kKindNames)
        if (name == entry.name) return entry.kind;
    return std::nullopt;
}

std::string faultKindList()
{
    std::string list;
    for (const auto& entry : kKindNames) {
        if (!list.empty()) list += ", ";
        list += entry.kind == Kind::Unreliable ? kUnreliableForm : entry.name;
    }
    return list;
}

namespace {

// list ("a, b, c") after text, broken before a word that would pass
// column 79, each further line indented by indent.
std::string wrapped(std::string text, const std::string& list, const std::string& indent)
{
    std::size_t column = text.size() - (text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
    for (std::size_t at = 0; at < list.size();) {
        const std::size_t comma = list.find(", ", at);
        const std::string word =
            list.substr(at, comma == std::string::npos ? std::string::npos : comma + 1 - at);
        if (column + 1 + word.size() > 79) {
            text += "\n" + indent;
            column = indent.size();
        } else if (column > 0) {
            text += " ";
            ++column;
        }
        text += word;
        column += word.size();
        at = comma == std::string::npos ? list.size() : comma + 2;
    }
    return text;
}

}  // namespace

std::string faultKindsHelp()
{
    return wrapped(" ", faultKindList(), "  ");
}

std::string pointStateFaultHelp()
{
    return wrapped("out-of-service sets the point's out-of-service and its status flag;\n"
                   "fault:RELIABILITY sets its reliability and its fault flag (both still answer\n"
                   "the value); RELIABILITY is one of",
                   faultReliabilityList(), "  ") +
           ".";
}

PointFaultSetting parsePointFaultSetting(const std::string& text)
{
    const auto equals = text.find('=');
    if (equals == std::string::npos)
        throw std::invalid_argument("\"" + text + "\" is not " + kForm);
    PointFaultSetting setting;
    std::string point = text.substr(0, equals);
    if (const auto colon = point.find(':'); colon != std::string::npos) {
        setting.device = deviceOf(point.substr(0, colon), text);
        point.erase(0, colon + 1);
    }
    setting.instance = instanceOf(point, text);
    std::string kindText = text.substr(equals + 1);
    std::string reliability;
    if (kindText.rfind("fault:", 0) == 0) {
        const auto end = kindText.find(':', 6);
        reliability = kindText.substr(6, end == std::string::npos ? std::string::npos : end - 6);
        kindText.erase(5, end == std::string::npos ? std::string::npos : end - 5);
    }
    const auto colon = kindText.find(':');
    if (colon != std::string::npos) {
        setting.lasts = lastingOf(kindText.substr(colon + 1), text);
        kindText.resize(colon);
    }
    const auto kind = faultKindNamed(kindText);
    if (!kind)
        throw std::invalid_argument("\"" + text + "\": KIND must be one of " + faultKindList());
    if (*kind == Kind::Unreliable) {
        const auto value = reliabilityNamed(reliability);
        if (!value || *value == kNoFaultDetected)
            throw std::invalid_argument("\"" + text + "\": RELIABILITY of fault:RELIABILITY must be one of " +
                                        faultReliabilityList());
        setting.fault = PointFault::unreliable(*value);
    } else if (*kind == Kind::Delay)
        setting.fault = PointFault::delayed(PointFaultSetting::kCommandLineDelay);
    else if (*kind == Kind::NonReal)
        setting.fault = PointFault::nonReal();
    else
        setting.fault = PointFault::of(*kind);
    return setting;
}

}  // namespace bacnet
