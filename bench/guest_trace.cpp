/*
 * Turns an execution log into instruction counts per sampling round. WriteLoadMap runs inside the
 * traced program and records where its objects were loaded; Count later reads that map, asks nm
 * for symbol addresses and shifts them by the load bases to recognise entries in the log. It then
 * replays the log through a small state machine per thread, which is outside a round, in the
 * plug-in's share or in a host operation. The map must come from the same run as the trace, since
 * the addresses are those of that run.
 */
#include "guest_trace.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>

#include <link.h>

namespace guest_trace {

namespace {

// One loaded object. Its executable addresses run from first up to but not including end.
struct Object {
    unsigned long long base = 0, first = 0, end = 0;
    std::string path;
};

// Callback for dl_iterate_phdr, with out pointing to the vector to fill. Returning 0 lets the
// iteration continue; another value would end it early.
int RecordObject(dl_phdr_info* info, std::size_t, void* out)
{
    Object object;
    object.base = info->dlpi_addr;
    object.path = info->dlpi_name ? info->dlpi_name : "";
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const auto& header = info->dlpi_phdr[i];
        if (header.p_type != PT_LOAD || !(header.p_flags & PF_X)) continue;
        const unsigned long long first = info->dlpi_addr + header.p_vaddr, end = first + header.p_memsz;
        // 0 stands for not set yet. Several executable segments merge into one range, from the
        // lowest start to the highest end.
        if (object.first == 0 || first < object.first) object.first = first;
        if (end > object.end) object.end = end;
    }
    static_cast<std::vector<Object>*>(out)->push_back(object);
    return 0;
}

// Reads what WriteLoadMap wrote. Lines that do not start with three hexadecimal numbers are
// skipped, and an object without a name keeps an empty path.
std::vector<Object> ReadMap(const std::string& path)
{
    std::ifstream in(path);
    if (!in) throw std::runtime_error("no load map " + path);
    std::vector<Object> objects;
    for (std::string text; std::getline(in, text);) {
        std::istringstream line(text);
        Object object;
        if (!(line >> std::hex >> object.base >> object.first >> object.end)) continue;
        std::getline(line >> std::ws, object.path);
        objects.push_back(object);
    }
    return objects;
}

// Matches the end of the path, so a bare file name finds the object in whatever directory it was
// loaded from. The result refers into objects and is valid only as long as that vector.
const Object& Find(const std::vector<Object>& objects, const std::string& name)
{
    for (const auto& object : objects)
        if (object.path.size() >= name.size() &&
            object.path.compare(object.path.size() - name.size(), name.size(), name) == 0)
            return object;
    throw std::runtime_error("the load map names no " + name);
}

// Run-time entry addresses of the defined symbols whose demangled names
// start with one of prefixes (the Thumb bit cleared).
std::set<unsigned long long> Entries(const std::string& nm, const Object& object,
                                     const std::vector<std::string>& prefixes)
{
    const std::string command = nm + " -C --defined-only '" + object.path + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) throw std::runtime_error("cannot run " + command);
    std::set<unsigned long long> entries;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe.get())) {
        std::istringstream line(buffer);
        std::string value, type, name;
        // Keeps code and weak symbols; data symbols could not be entries.
        if (!(line >> value >> type) || (type != "T" && type != "t" && type != "W" && type != "w")) continue;
        // Demangled names contain spaces in their parameter lists, so the name is the whole rest
        // of the line.
        std::getline(line >> std::ws, name);
        for (const auto& prefix : prefixes)
            if (name.rfind(prefix, 0) == 0)
                entries.insert((object.base + std::strtoull(value.c_str(), nullptr, 16)) & ~1ull);
    }
    return entries;
}

// Where one thread stands in the log. returnTo has a meaning only while inside is set, and inHost
// is looked at only then.
struct Thread {
    bool inside = false, inHost = false;
    unsigned long long previous = 0, returnTo = 0;
    std::vector<Round> rounds;
};

}  // namespace

// Lists only what is loaded at the time of the call, so the plug-in must have been opened before.
void WriteLoadMap(const std::string& path)
{
    std::vector<Object> objects;
    dl_iterate_phdr(RecordObject, &objects);
    std::ofstream out(path);
    for (const auto& object : objects)
        out << std::hex << object.base << ' ' << object.first << ' ' << object.end << ' ' << object.path << '\n';
}

Rounds Count(const std::string& trace, const std::string& map, const std::string& nm,
             const std::vector<std::string>& hostOperations)
{
    const auto objects = ReadMap(map);
    const Object& plugin = Find(objects, "hzqr_tvkprobe3.so");
    // The opening parenthesis ends the name, so functions whose names merely begin with do_sample
    // do not match.
    const auto passEntries = Entries(nm, plugin, {"hzqr_tvkprobe3::do_sample("});
    if (passEntries.size() != 1) throw std::runtime_error("no single do_sample in " + plugin.path);
    const unsigned long long pass = *passEntries.begin();
    const auto hostEntries = Entries(nm, Find(objects, "libktohostsim.so"), hostOperations);
    // Each operation needs at least one entry. More are fine, as one prefix may match several
    // overloads, but the check compares totals only.
    if (hostEntries.size() < hostOperations.size()) throw std::runtime_error("host operations missing");

    std::ifstream in(trace);
    if (!in) throw std::runtime_error("no trace " + trace);
    std::map<int, Thread> threads;
    for (std::string line; std::getline(in, line);) {
        int cpu;
        if (std::sscanf(line.c_str(), "Trace %d:", &cpu) != 1) continue;
        const auto open = line.find('['), slash = line.find('/', open);
        if (open == std::string::npos || slash == std::string::npos) continue;
        // The program counter is the second field in the brackets: from [0/40001234/...] strtoull
        // takes 40001234 and stops at the next slash.
        const unsigned long long pc = std::strtoull(line.c_str() + slash + 1, nullptr, 16);
        Thread& thread = threads[cpu];
        if (!thread.inside) {
            if (pc == pass) {
                // Called with bl from its caller: the return is 4 bytes on.
                thread.inside = true;
                thread.returnTo = thread.previous + 4;
                thread.rounds.emplace_back();
                // The entry instruction already belongs to the round.
                ++thread.rounds.back().own;
            }
        } else if (pc == thread.returnTo) {
            // The instruction at the return address is the caller's, so it ends the round
            // uncounted.
            thread.inside = false;
        } else if (thread.inHost) {
            // Any address outside the plug-in still counts as host here, including libraries that
            // the host operation calls itself.
            if (pc >= plugin.first && pc < plugin.end) {
                thread.inHost = false;
                ++thread.rounds.back().own;
            } else {
                ++thread.rounds.back().host;
            }
        } else if (hostEntries.count(pc)) {
            thread.inHost = true;
            ++thread.rounds.back().host;
        } else {
            // Reached also for libraries the plug-in calls directly, which are part of its own
            // cost.
            ++thread.rounds.back().own;
        }
        // Kept outside rounds as well, since the entry to the next round needs the address of the
        // call: a bl at 40001000 gives the return address 40001004.
        thread.previous = pc;
    }
    Rounds rounds;
    for (auto& [cpu, thread] : threads)
        if (!thread.rounds.empty()) rounds.threads.push_back(std::move(thread.rounds));
    return rounds;
}

}  // namespace guest_trace
