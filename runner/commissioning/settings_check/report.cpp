/*
 * Turns settings values into the words of the check's warnings and tells where a text is read as
 * something other than what it says. readInteger and readReal each find how many characters form
 * the number, take the value by the plug-in's way of reading, and let reading() phrase the
 * difference. warnUnknownKeys walks the members of one object and adds its warnings to the
 * caller's Report, with an edit distance to suggest a likely spelling. Apart from that Report, no
 * state is kept between calls.
 */
#include "report.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <locale>
#include <sstream>

#include "device/SettingsInteger.h"
#include "base/printable_text.h"

namespace ktohost::settings_check {

namespace {

// Uses isspace as strtoll and strtod do, so offsets here line up with theirs. The cast matters: a
// negative char, such as a UTF-8 byte, is undefined input for isspace.
std::size_t leadingBlanks(const std::string& text)
{
    std::size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    return at;
}

NumberReading reading(double value, const std::string& valueText, const std::string& text,
                      std::size_t used)
{
    NumberReading result;
    result.value = value;
    // used counts from the start of the text, blanks and sign included. For "12 V" with used 2 the
    // problem quotes "12"; when used equals the size, problem stays empty.
    if (used == 0)
        result.problem = "reads as 0";
    else if (used < text.size())
        result.problem = "reads as " + valueText + ": the text after " +
                         quoted(text.substr(0, used)) + " is ignored";
    return result;
}

// Edits (insert, delete, replace) from a to b, letters compared without case.
std::size_t editDistance(const std::string& a, const std::string& b)
{
    // One row of the table is enough: row[j] is the distance from the first i letters of a to the
    // first j of b, and diagonal keeps the previous row's row[j - 1] before it is overwritten.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                              std::tolower(static_cast<unsigned char>(b[j - 1]));
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The known key closest to key, when at most a quarter of its letters (and
// at least one) differ.
std::string nearestKey(const std::string& key, const std::vector<std::string>& known)
{
    std::string best;
    // The limit is exclusive: an 8-letter key starts at 3, so a distance of 2 still matches, while
    // a 3-letter key starts at 2 and allows only 1.
    std::size_t bestDistance = std::max<std::size_t>(1, key.size() / 4) + 1;
    for (const std::string& candidate : known) {
        const std::size_t distance = editDistance(key, candidate);
        // Strictly less, so the earliest in known wins among equally close keys.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = candidate;
        }
    }
    return best;
}

}  // namespace

std::string numberText(double value)
{
    std::ostringstream text;
    // The classic locale keeps the decimal point and adds no digit grouping, whatever the global
    // locale is. With the default precision 1234567 becomes 1.23457e+06.
    text.imbue(std::locale::classic());
    text << value;
    return text.str();
}

std::string quoted(const std::string& text)
{
    return quotedText(text);
}

std::string describe(const Json::Value& value)
{
    switch (value.type()) {
    case Json::nullValue:
        return "null";
    case Json::stringValue:
        return "the text " + quoted(value.asString());
    case Json::booleanValue:
        return value.asBool() ? "true" : "false";
    case Json::arrayValue:
        return "an array";
    case Json::objectValue:
        return "an object";
    default:
        return "the number " + value.asString();
    }
}

NumberReading readInteger(const std::string& text)
{
    std::size_t at = leadingBlanks(text);
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    const std::size_t digits = at;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
    const int value = SettingsInteger(text);
    // Without a digit, 0 is passed instead of at, so a lone "-" counts as no number and not as one
    // character used.
    NumberReading result = reading(value, std::to_string(value), text, at == digits ? 0 : at);
    // strtoll sets errno only on failure, so an older ERANGE must be cleared first. 3000000000
    // fits a long long and is caught by the INT_MAX test; a number too long even for that sets
    // ERANGE.
    errno = 0;
    const long long exact = std::strtoll(text.c_str(), nullptr, 10);
    if (errno == ERANGE || exact > INT_MAX || exact < INT_MIN) {
        const std::string limit = "reads as " + std::to_string(value) + ", the " +
                                  (value == INT_MAX ? "largest" : "smallest") +
                                  " integer the plug-in takes: the number is out of its range";
        result.problem = at < text.size() ? limit + ", and the text after " +
                                                quoted(text.substr(0, at)) + " is ignored"
                                          : limit;
    }
    return result;
}

NumberReading readReal(const std::string& text)
{
    char* end = nullptr;
    std::strtod(text.c_str(), &end);
    // strtod is called only for its end pointer. Blanks after the number are not consumed, so they
    // are reported as ignored text.
    const auto used = static_cast<std::size_t>(end - text.c_str());
    const auto value = static_cast<float>(std::atof(text.c_str()));
    return reading(value, numberText(value), text, used);
}

void warnUnknownKeys(Report& report, const Json::Value& object, const std::string& where,
                     const std::vector<std::string>& known,
                     const std::vector<std::string>& otherModeKeys, const std::string& otherMode)
{
    for (const std::string& key : object.getMemberNames()) {
        if (std::find(known.begin(), known.end(), key) != known.end()) continue;
        std::string text = where + ": " + quoted(key);
        if (std::find(otherModeKeys.begin(), otherModeKeys.end(), key) != otherModeKeys.end()) {
            report.warn(text + " is read only in " + otherMode + ": ignored");
            continue;
        }
        text += " is not a key the plug-in reads: ignored";
        // Only keys of the current mode are suggested. A key that differs from one just in case
        // has distance 0 and is suggested too, as the exact comparison above did not match it.
        const std::string nearest = nearestKey(key, known);
        if (!nearest.empty()) text += " (did you mean " + quoted(nearest) + "?)";
        report.warn(text);
    }
}

}  // namespace ktohost::settings_check
