#pragma once

#include <chrono>
#include <functional>

namespace testsupport {

// Runs body in a forked child process and reports its outcome in the
// calling test: its failures, a skip with its message, a signal that ended
// it, a sanitizer's report (an exit status other than 0), or a child that
// did not finish within limit, which is killed. So a host behaviour that
// deadlocks the plug-in fails its row instead of hanging the suite. Call it
// while the process has no other thread.
void RunInBoundedChild(const std::function<void()>& body, std::chrono::seconds limit);

}  // namespace testsupport
