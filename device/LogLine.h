#pragma once

#include <iostream>
#include <string>

// Writes one diagnostic line to standard output as a single write followed by
// a flush, so that lines of the sampling thread and of the host's threads
// never mix inside a line.
inline void LogLine(const std::string& text)
{
    std::string line;
    line.reserve(text.size() + 1);
    line += text;
    line += '\n';
    std::cout.write(line.data(), static_cast<std::streamsize>(line.size()));
    std::cout.flush();
}
