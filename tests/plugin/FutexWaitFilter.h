#pragma once

#include <string>

namespace testsupport {

// Makes the plug-in's timed futex wait fail with ENOSYS in this process from
// now on, as it fails on a kernel that lacks the system call: a seccomp
// filter refuses the futex call the plug-in uses for its wait
// (futex_time64 where the processor has it, futex otherwise) with the
// operation FUTEX_WAIT_PRIVATE and a timeout. The C library's own waits use
// other operations or no timeout and go on working. Empty when installed;
// otherwise why it could not be.
std::string RefuseTimedFutexWait();

}  // namespace testsupport
