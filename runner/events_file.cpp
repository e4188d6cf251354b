/*
 * Writes events as JSON lines to a file that is emptied on opening. refusal tests a path
 * beforehand without opening it; the constructor opens the descriptor that onEvent writes to and
 * the destructor closes. The mutex covers the whole write of a line as well as reported_, so lines
 * from several threads stay apart.
 */
#include "events_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <stdexcept>

namespace ktohost {

namespace {

std::string directoryOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    // "events.json" gives ".", "/events.json" gives "/" and "/tmp/events.json" gives "/tmp".
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::optional<std::string> EventsFile::refusal(const std::string& path)
{
    struct stat status {};
    if (stat(path.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode)) return "is a directory";
        if (access(path.c_str(), W_OK) != 0) return std::string("cannot be written: ") + std::strerror(errno);
        return std::nullopt;
    }
    // ENOENT also stands for a missing directory, which the access check below then refuses.
    if (errno != ENOENT) return std::strerror(errno);
    const std::string directory = directoryOf(path);
    if (access(directory.c_str(), W_OK) != 0)
        return "cannot be created in " + directory + ": " + std::strerror(errno);
    return std::nullopt;
}

EventsFile::EventsFile(const std::string& path)
    : path_(path), fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644))
{
    if (fd_ < 0) throw std::runtime_error("--events " + path + ": " + std::strerror(errno));
}

EventsFile::~EventsFile()
{
    ::close(fd_);
}

void EventsFile::onEvent(const HostEvent& event)
{
    const std::string line = toJsonLine(event) + "\n";
    std::lock_guard<std::mutex> lock(mutex_);
    std::size_t written = 0;
    while (written < line.size()) {
        // A write may take only part of the line; the loop resumes after the octets already taken.
        const ssize_t n = ::write(fd_, line.data() + written, line.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (!reported_)
                std::cerr << "ktohost: --events " << path_ << ": " << std::strerror(errno)
                          << "; further events are lost\n";
            reported_ = true;
            return;
        }
        written += static_cast<std::size_t>(n);
    }
}

}  // namespace ktohost
