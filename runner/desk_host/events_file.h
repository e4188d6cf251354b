#pragma once

#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "desk_host/host_event.h"

namespace ktohost {

// A file that another option names, which --events must not write over:
// what names it ("--settings FILE") and its path.
struct GuardedFile {
    std::string what;
    std::string path;
};

// The history at path and its companions (-wal, -shm, -journal, beside
// the file a link names), as the files of --history.
std::vector<GuardedFile> historyFiles(const std::string& path);

// The --events file: every event (or those of the chosen kinds) as one
// JSON line, each written with one write so that a reader never sees half
// a line.
class EventsFile : public HostEventSink {
public:
    // Creates or empties the file. Throws std::runtime_error naming it.
    // kinds: the kinds of events it holds; empty: all.
    explicit EventsFile(const std::string& path, std::set<HostEvent::Kind> kinds = {});
    ~EventsFile() override;
    EventsFile(const EventsFile&) = delete;
    EventsFile& operator=(const EventsFile&) = delete;

    void onEvent(const HostEvent& event) override;

    // Why the file must not be created or emptied, without touching
    // anything; nothing when it may. Refused: a file that is one of the
    // guarded files (the same path, also through links, or the same file
    // under another name), an existing non-empty file that is not an events
    // file (its lines JSON objects with an "event" member), a directory,
    // anything else that is not a regular file (a FIFO, a device, a socket)
    // but /dev/null, /dev/stdout and /dev/stderr, a file or folder that
    // cannot be written.
    static std::optional<std::string> refusal(const std::string& path,
                                              const std::vector<GuardedFile>& guarded);

private:
    const std::string path_;
    const std::set<HostEvent::Kind> kinds_;
    std::mutex mutex_;
    int fd_ = -1;
    bool reported_ = false;
};

}  // namespace ktohost
