#include "events_file_check.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include <json/reader.h>

#include "base/input_file.h"

namespace ktohost {

namespace {

constexpr std::size_t kLinesRead = 1000;
// Longer than any line the runner writes: a longer one is not an event.
constexpr std::size_t kLongestLine = 1 << 20;

// A line nested deeper than an input may be is none: the reader would throw.
bool isEventLine(const std::string& line)
{
    Json::Value features;
    Json::CharReaderBuilder::setDefaults(&features);
    features["failIfExtra"] = true;
    features["rejectDupKeys"] = true;
    Json::Value value;
    std::string errors;
    return parseInputJson(line, features, value, errors) && value.isObject() &&
           value["event"].isString();
}

// The next line without its end, or nothing at the end of the file or past
// kLongestLine.
std::optional<std::string> nextLine(std::istream& in, bool& tooLong)
{
    std::string line;
    char c;
    while (in.get(c) && c != '\n') {
        if (line.size() == kLongestLine) {
            tooLong = true;
            return std::nullopt;
        }
        line += c;
    }
    if (line.empty() && !in) return std::nullopt;
    return line;
}

std::string lineProblem(std::size_t number)
{
    return "line " + std::to_string(number) + " is not a JSON object with an \"event\" member";
}

// The last line of a file whose first lines were read: from the last
// kLongestLine octets on.
std::optional<std::string> lastLine(std::ifstream& in)
{
    in.clear();
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    const std::streamoff from = size > static_cast<std::streamoff>(kLongestLine)
                                    ? size - static_cast<std::streamoff>(kLongestLine)
                                    : 0;
    in.seekg(from);
    std::string tail(static_cast<std::size_t>(size - from), '\0');
    if (!in.read(&tail[0], static_cast<std::streamsize>(tail.size()))) return std::nullopt;
    while (!tail.empty() && tail.back() == '\n') tail.pop_back();
    const auto start = tail.rfind('\n');
    if (start == std::string::npos) return std::nullopt;
    return tail.substr(start + 1);
}

}  // namespace

std::optional<std::string> notAnEventsFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::string("cannot be read: ") + std::strerror(errno);
    bool tooLong = false;
    std::size_t number = 0;
    while (number < kLinesRead) {
        const auto line = nextLine(in, tooLong);
        if (tooLong) return lineProblem(number + 1);
        if (!line) return std::nullopt;
        ++number;
        if (!isEventLine(*line)) return lineProblem(number);
    }
    if (in.peek() == std::char_traits<char>::eof()) return std::nullopt;
    const auto last = lastLine(in);
    if (!last || !isEventLine(*last))
        return std::string("its last line is not a JSON object with an \"event\" member");
    return std::nullopt;
}

}  // namespace ktohost
