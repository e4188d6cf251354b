/*
 * Reads a whole input file into memory within a size bound, and parses JSON text within a depth
 * bound. The two steps are independent and report failure differently: reading throws
 * InputFileError, while a parse failure gives false and a message.
 */
#include "input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include <json/reader.h>

namespace ktohost {

namespace {

// Owns the descriptor, so it is closed on every return and throw. Copying is barred because two
// owners would close it twice.
class ClosedAtEnd {
public:
    explicit ClosedAtEnd(int fd) : fd_(fd) {}
    ~ClosedAtEnd() { ::close(fd_); }
    ClosedAtEnd(const ClosedAtEnd&) = delete;
    ClosedAtEnd& operator=(const ClosedAtEnd&) = delete;

private:
    int fd_;
};

// Takes the error as an argument, so errno is read before building the message can change it.
[[noreturn]] void cannotBeRead(int error)
{
    throw InputFileError(std::string("cannot be read: ") + std::strerror(error));
}

// Shifting the byte count right by 20 turns 16777216 into 16 for the message.
const std::string kTooLarge =
    "is larger than " + std::to_string(kMostInputBytes >> 20) + " MiB, more than any input";

}  // namespace

std::string inputFileText(const std::string& path)
{
    // Opened without waiting, so that a FIFO named here does not hang the run.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) cannotBeRead(errno);
    const ClosedAtEnd closing(fd);
    struct stat status {};
    // Asks about the open descriptor, not the path, so the file examined is the one read even if
    // the path is replaced meanwhile.
    if (::fstat(fd, &status) != 0) cannotBeRead(errno);
    if (S_ISDIR(status.st_mode)) throw InputFileError("is a directory");
    if (!S_ISREG(status.st_mode)) throw InputFileError("is not a regular file");
    // A file of exactly the limit is accepted.
    if (static_cast<std::uint64_t>(status.st_size) > kMostInputBytes) throw InputFileError(kTooLarge);
    std::string content;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal is repeated, not taken as a failure.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) cannotBeRead(errno);
        if (got == 0) return content;
        // A file that grows while it is read is bounded all the same.
        if (content.size() + static_cast<std::size_t>(got) > kMostInputBytes)
            throw InputFileError(kTooLarge);
        content.append(buffer, static_cast<std::size_t>(got));
    }
}

bool parseInputJson(const std::string& text, const Json::Value& features, Json::Value& root,
                    std::string& errors)
{
    Json::CharReaderBuilder builder;
    // Given features replace the whole settings object, so the depth limit has to be set after
    // this or it would be lost.
    if (!features.isNull()) builder.settings_ = features;
    builder["stackLimit"] = kMostJsonDepth;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    try {
        return reader->parse(text.data(), text.data() + text.size(), &root, &errors);
    } catch (const Json::Exception&) {
        // The reader throws, rather than fails, past its stack limit.
        errors = "nested deeper than " + std::to_string(kMostJsonDepth) + " levels";
        return false;
    }
}

}  // namespace ktohost
