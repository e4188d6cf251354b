#include "value_checks.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <utility>

namespace kto {

CLI::Validator wholeNumberIn(unsigned long long low, unsigned long long high)
{
    const std::string range = std::to_string(low) + ".." + std::to_string(high);
    // Captures by copy, because the validator is used after this function has returned.
    return checkedBy([low, high, range](const std::string& text) {
        unsigned long long value = 0;
        const char* end = text.data() + text.size();
        const auto [at, error] = std::from_chars(text.data(), end, value);
        // An overflowing number still consumes all its digits, so it is reported as out of range:
        // for 1..100000, "12x" and "-1" are no whole numbers, while a 30-digit number is "not in"
        // the range.
        if (text.empty() || at != end || (error != std::errc() && error != std::errc::result_out_of_range))
            return "\"" + text + "\" is not a whole number in " + range;
        if (error == std::errc::result_out_of_range || value < low || value > high)
            return text + " is not in " + range;
        return std::string();
    });
}

CLI::Validator realNumber()
{
    return checkedBy([](const std::string& text) {
        char* end = nullptr;
        const double value = std::strtod(text.c_str(), &end);
        // Requires strtod to reach the end of the text; isfinite turns away "inf", "nan" and
        // overflow such as 1e999.
        if (text.empty() || *end != '\0' || !std::isfinite(value))
            return "\"" + text + "\" is not a number";
        return std::string();
    });
}

CLI::Validator checkedBy(std::function<std::string(const std::string&)> problem)
{
    return CLI::Validator([problem](std::string& text) { return problem(text); }, "");
}

CLI::Validator parsedBy(std::function<void(const std::string&)> parse)
{
    return checkedBy([parse = std::move(parse)](const std::string& text) {
        try {
            parse(text);
            return std::string();
        } catch (const std::invalid_argument& error) {
            return std::string(error.what());
        }
    });
}

}  // namespace kto
