#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

#include <json/value.h>

// The files a command line names as inputs (settings, site files): read
// whole, within bounds, and only when they are regular files.
namespace ktohost {

// Larger than any settings or site file a person writes (a site of the
// most devices takes about 10 MiB).
constexpr std::size_t kMostInputBytes = 16u << 20;
// Deeper than any settings or site file nests.
constexpr unsigned int kMostJsonDepth = 100;

// Why an input cannot be read, without its name (the caller adds it).
class InputFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The bytes of the regular file at path. Throws InputFileError for one
// that is missing or cannot be read ("cannot be read: ..."), a directory
// ("is a directory"), anything else that is not a regular file (a FIFO, a
// device, a socket: "is not a regular file"; a FIFO is never waited on),
// or a file larger than kMostInputBytes.
std::string inputFileText(const std::string& path);

// text parsed as JSON with the reader's features (JsonCpp's
// CharReaderBuilder settings; the defaults when null) and a nesting of at
// most kMostJsonDepth. False with the reader's message in errors, or
// "nested deeper than 100 levels".
bool parseInputJson(const std::string& text, const Json::Value& features, Json::Value& root,
                    std::string& errors);

}  // namespace ktohost
