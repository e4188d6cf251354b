#pragma once

namespace ktohost {

// Raises the soft RLIMIT_NOFILE so that the devices' sockets fit (each
// device holds one), as far as the hard limit allows. Throws
// std::runtime_error naming the limit when the hard limit is too low.
void ensureOpenFileLimit(unsigned int devices);

}  // namespace ktohost
