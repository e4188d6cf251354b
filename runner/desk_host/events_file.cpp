/*
 * Writes events as JSON lines to a file, and decides beforehand whether that file may be emptied.
 * historyFiles lists the history's files, which refusal compares with the path, among other
 * guarded files, before it looks at what already lies there. refusal has to be asked before an
 * EventsFile is constructed, since the constructor truncates without checking. After that onEvent
 * may be called from several threads, which share one descriptor under a mutex.
 */
#include "events_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "desk_host/events_file_check.h"
#include "history/history_target.h"

namespace ktohost {

namespace {

// "events.jsonl" gives ".", "/events.jsonl" gives "/" and "out/events.jsonl" gives "out".
std::string directoryOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The path with every link followed, also a link to a file that does not
// exist yet (which opening it would create); the path itself when that
// cannot be found out.
std::string resolved(const std::string& path)
{
    // Bounds the loop, so links that point at each other do not keep it going.
    constexpr int kMostLinks = 40;
    std::filesystem::path target = path;
    std::error_code error;
    for (int link = 0; link < kMostLinks && std::filesystem::is_symlink(target, error); ++link) {
        const auto next = std::filesystem::read_symlink(target, error);
        if (error) break;
        // A relative link counts from the folder it lies in: /a/l naming ../b/f becomes /a/../b/f,
        // which is then normalised to /b/f.
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    const auto full = std::filesystem::weakly_canonical(target, error);
    return error ? path : full.string();
}

// The same file under two names: the same path once links are followed, or
// the same inode.
bool sameFile(const std::string& one, const struct stat* oneStatus, const std::string& other)
{
    // Works also for files that do not exist yet; the inode comparison below needs both to exist
    // and finds hard links.
    if (resolved(one) == resolved(other)) return true;
    struct stat otherStatus {};
    return oneStatus && ::stat(other.c_str(), &otherStatus) == 0 &&
           oneStatus->st_dev == otherStatus.st_dev && oneStatus->st_ino == otherStatus.st_ino;
}

// The names that are the point of writing somewhere other than a file.
bool isOutputDevice(const std::string& path)
{
    return path == "/dev/null" || path == "/dev/stdout" || path == "/dev/stderr";
}

const char* kindOf(const struct stat& status)
{
    if (S_ISFIFO(status.st_mode)) return "a FIFO";
    if (S_ISSOCK(status.st_mode)) return "a socket";
    if (S_ISBLK(status.st_mode)) return "a block device";
    if (S_ISCHR(status.st_mode)) return "a character device";
    return "a special file";
}

}  // namespace

std::vector<GuardedFile> historyFiles(const std::string& path)
{
    // The companions lie beside the file a link names, not beside the link.
    const std::string target = historyTarget(path);
    std::vector<GuardedFile> files{{"--history " + path, path}};
    for (const char* companion : {"-wal", "-shm", "-journal"})
        files.push_back(
            {std::string("the ") + companion + " of --history " + path, target + companion});
    return files;
}

std::optional<std::string> EventsFile::refusal(const std::string& path,
                                               const std::vector<GuardedFile>& guarded)
{
    struct stat status {};
    const bool exists = ::stat(path.c_str(), &status) == 0;
    // Kept at once, because the calls made for the guarded files can overwrite errno.
    const int statError = exists ? 0 : errno;
    // Checked before existence matters: a guarded file that is yet to be created must not be taken
    // either.
    for (const auto& file : guarded) {
        if (!file.path.empty() && sameFile(path, exists ? &status : nullptr, file.path))
            return "it is " + file.what + "; left untouched";
    }
    if (exists) {
        if (S_ISDIR(status.st_mode)) return "is a directory";
        if (!S_ISREG(status.st_mode) && !isOutputDevice(path))
            return std::string("it is ") + kindOf(status) +
                   ", not a regular file; left untouched (only /dev/null, /dev/stdout and "
                   "/dev/stderr are taken besides regular files)";
        if (access(path.c_str(), W_OK) != 0) return std::string("cannot be written: ") + std::strerror(errno);
        // An empty file has nothing to lose, and the output devices are not read.
        if (S_ISREG(status.st_mode) && status.st_size > 0) {
            if (const auto why = notAnEventsFile(path))
                return "it is not an events file (" + *why + "); left untouched";
        }
        return std::nullopt;
    }
    // Only a missing file may go on to be created; other errors, such as a folder that may not be
    // searched, are the answer themselves.
    if (statError != ENOENT) return std::strerror(statError);
    const std::string directory = directoryOf(path);
    if (access(directory.c_str(), W_OK) != 0)
        return "cannot be created in " + directory + ": " + std::strerror(errno);
    return std::nullopt;
}

// Opened without waiting (a FIFO put there since the check must not hang
// the run), then written with waits.
EventsFile::EventsFile(const std::string& path, std::set<HostEvent::Kind> kinds)
    : path_(path),
      kinds_(std::move(kinds)),
      fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK | O_NOCTTY,
                 0644))
{
    if (fd_ < 0) throw std::runtime_error("--events " + path + ": " + std::strerror(errno));
    const int flags = ::fcntl(fd_, F_GETFL);
    // Without this a full pipe behind /dev/stdout would fail writes with EAGAIN instead of
    // waiting.
    if (flags < 0 || ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        // Saved because close may change errno. The descriptor is closed here since the destructor
        // does not run when the constructor throws.
        const int error = errno;
        ::close(fd_);
        throw std::runtime_error("--events " + path + ": " + std::strerror(error));
    }
}

EventsFile::~EventsFile()
{
    ::close(fd_);
}

void EventsFile::onEvent(const HostEvent& event)
{
    if (!kinds_.empty() && kinds_.count(event.kind) == 0) return;
    const std::string line = toJsonLine(event) + "\n";
    // Held over the whole loop, so that a line written in several parts is not mixed with another
    // thread's. The line is built before, outside the lock.
    std::lock_guard<std::mutex> lock(mutex_);
    std::size_t written = 0;
    while (written < line.size()) {
        // A write may take only part of the line: if 60 of 100 octets went out, the next turn
        // writes the other 40.
        const ssize_t n = ::write(fd_, line.data() + written, line.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // One message for the whole run, so a full disk does not repeat it for each event. The
            // caller is not told, and no exception reaches the publishing thread.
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
