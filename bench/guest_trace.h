#pragma once

// The plug-in's own instructions per round on another processor, counted
// in qemu-user's execution log: with one guest instruction per translation
// block and no chaining, every executed instruction is one line "Trace
// THREAD: HOST [CS/PC/FLAGS/CFLAGS]". A round is one call of the plug-in's
// do_sample on a sampling thread, from its entry to the return to its
// caller; the host's operations it calls (their entries found with nm in
// the stand-in host's library) are counted apart, from their entry until
// the thread is back in the plug-in's code.

#include <string>
#include <vector>

namespace guest_trace {

// Writes, one line per loaded object: its load base, the first and the end
// address of its executable segments, and its path.
void WriteLoadMap(const std::string& path);

struct Round {
    long long own = 0;   // the plug-in's instructions and those of the libraries it calls
    long long host = 0;  // inside the host's operations
};

// Every round of every sampling thread, each thread's in order.
struct Rounds {
    std::vector<std::vector<Round>> threads;
};

// Counts the rounds in TRACE, the log of a run that wrote MAP with
// WriteLoadMap; NM lists the symbols of the guest's libraries.
Rounds Count(const std::string& trace, const std::string& map, const std::string& nm,
             const std::vector<std::string>& hostOperations);

}  // namespace guest_trace
