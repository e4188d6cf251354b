#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "host_event.h"

namespace ktohost {

// The --events file: every event as one JSON line, each written with one
// write so that a reader never sees half a line.
class EventsFile : public HostEventSink {
public:
    // Creates or empties the file. Throws std::runtime_error naming it.
    explicit EventsFile(const std::string& path);
    ~EventsFile() override;
    EventsFile(const EventsFile&) = delete;
    EventsFile& operator=(const EventsFile&) = delete;

    void onEvent(const HostEvent& event) override;

    // Why the file could not be created or written, without touching
    // anything; nothing when it can.
    static std::optional<std::string> refusal(const std::string& path);

private:
    const std::string path_;
    std::mutex mutex_;
    int fd_ = -1;
    bool reported_ = false;
};

}  // namespace ktohost
