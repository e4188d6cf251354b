#pragma once

#include <sys/types.h>

#include "live_page.h"

namespace ktohost::web {

// For the page's tests and benchmarks, which run the page in a process of
// its own so that its memory and its stop can be watched alone.

// Serves page in this process until SIGTERM, then stops it and ends the
// process with status 0: writes the page's port to portPipe once it
// listens. Meant for a forked child.
[[noreturn]] void servePageUntilSigterm(LivePage& page, int portPipe);

// The resident set of process pid in KiB, or -1 when it cannot be read.
long residentKiB(pid_t pid);

}  // namespace ktohost::web
