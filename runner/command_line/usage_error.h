#pragma once

#include <stdexcept>

namespace ktohost {

// A command line that ktohost refuses (exit status 2) once it has read
// what the options name; the text names the option and the file.
class UsageError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

}  // namespace ktohost
