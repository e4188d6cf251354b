#pragma once

#include <string>

namespace ktohost {

// Raises the soft RLIMIT_NOFILE so that the sockets fit (each device holds
// one, and the built-in simulator one for all its devices) beside the
// run's other files, as far as the hard limit allows. Throws std::runtime_error starting with what (the
// option that asks for the devices) and naming the limit when the hard
// limit is too low.
void ensureOpenFileLimit(const std::string& what, unsigned int sockets);

}  // namespace ktohost
