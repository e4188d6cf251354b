/*
 * Runs one ktohost process for a test and gives helpers to judge what it printed and left on disk.
 * Output is gathered only while readUntil or finish runs: both append to one list of timed lines,
 * which the searching methods then scan without reading more. A test therefore reads up to the
 * line it waits for, acts on the process, and calls finish before judging the whole output. The
 * free functions read databases, files and directories, and pick a port for a peer.
 */
#include "RunnerRun.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include <unistd.h>

#include <sqlite3.h>

#include "bacnet/udp_socket.h"

namespace runnertest {

namespace {

std::vector<std::string> WithProgram(const std::vector<std::string>& args)
{
    std::vector<std::string> argv{KTOHOST_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

}  // namespace

RunnerRun::RunnerRun(const std::vector<std::string>& args, bool withStandardError)
    : child_(WithProgram(args), withStandardError)
{
}

RunnerRun::RunnerRun(const std::vector<std::string>& args, const std::string& standardErrorPath)
    : child_(WithProgram(args), standardErrorPath)
{
}

bool RunnerRun::readUntil(const std::function<bool(const std::string&)>& pred,
                          std::chrono::milliseconds timeout)
{
    // One deadline covers all the reads, so a steady flow of lines cannot stretch the timeout.
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        auto line = child_.readLine(left);
        if (!line) {
            // No line can also mean that this wait ran out; only the end of the output gives up
            // before the deadline.
            if (child_.outputEnded()) return false;
            continue;
        }
        // Stored before pred sees it, so the matching line is also there for later searches.
        lines_.push_back({*line, Clock::now()});
        if (pred(*line)) return true;
    }
    return false;
}

std::optional<int> RunnerRun::finish(std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    // The predicate never holds, so this reads to the end of the output or the timeout. The wait
    // below gets only what is left of the same time, raised to 0 if that is already negative.
    readUntil([](const std::string&) { return false; }, timeout);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return child_.wait(std::max(left, std::chrono::milliseconds(0)));
}

std::vector<std::string> RunnerRun::texts() const
{
    std::vector<std::string> out;
    for (const auto& line : lines_) out.push_back(line.text);
    return out;
}

// Positions here can differ from those find returns, as find also counts the lines left out here.
std::vector<std::string> RunnerRun::samplingTexts() const
{
    std::vector<std::string> out;
    for (const auto& line : lines_)
        if (line.text.rfind("InitSetting ", 0) != 0) out.push_back(line.text);
    return out;
}

int RunnerRun::find(const std::string& prefix, std::size_t from) const
{
    return Find(texts(), prefix, from);
}

int Find(const std::vector<std::string>& lines, const std::string& prefix, std::size_t from)
{
    for (std::size_t i = from; i < lines.size(); ++i)
        if (lines[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
    return -1;
}

std::size_t RunnerRun::count(const std::string& prefix) const
{
    std::size_t n = 0;
    for (const auto& line : lines_) n += line.text.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
}

std::vector<std::vector<std::string>> QueryRows(const std::string& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails, and it must still be closed.
        sqlite3_close(db);
        throw std::runtime_error("cannot open " + path);
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        // The message belongs to the connection, so it is copied before the close.
        const std::string error = sqlite3_errmsg(db);
        sqlite3_close(db);
        throw std::runtime_error(sql + ": " + error);
    }
    std::vector<std::vector<std::string>> rows;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int column = 0; column < sqlite3_column_count(statement); ++column) {
            const auto* text = sqlite3_column_text(statement, column);
            row.push_back(text ? reinterpret_cast<const char*>(text) : "NULL");
        }
        rows.push_back(std::move(row));
    }
    // The statement goes first: sqlite3_close refuses a connection that still has one.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::map<std::string, std::string> FilesUnder(const std::string& dir)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        const std::string relative = std::filesystem::relative(entry.path(), dir).string();
        // Directories get an entry too, so an empty one left behind shows up in a comparison.
        files[relative] = entry.is_regular_file() ? FileBytes(entry.path().string()) : "(directory)";
    }
    return files;
}

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::uint16_t FreeFixedPort()
{
    unsigned int firstEphemeral = 32768;
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> firstEphemeral;
    // Tests run side by side: each process starts at a place of its own.
    const unsigned int span = std::min(firstEphemeral - 1024u, 16384u);
    const unsigned int start = static_cast<unsigned int>(getpid()) * 61u % span;
    for (unsigned int step = 0; step < span; ++step) {
        // Counts down from just below the ephemeral range and wraps within span. With 32768 and
        // process id 1000, span is 16384 and start 61000 % 16384 = 11848, so the first port tried
        // is 20919, then 20918.
        const auto port = static_cast<std::uint16_t>(firstEphemeral - 1 - (start + step) % span);
        try {
            bacnet::UdpSocket probe({0x7F000001u, port});
            return port;
        } catch (const std::system_error&) {
        }
    }
    throw std::runtime_error("no free UDP port below the ephemeral range");
}

std::string SummaryOf(const RunnerRun& run, unsigned int dataId)
{
    const std::string name = "host: device " + std::to_string(dataId);
    // The character after the id keeps device 1 from matching device 10. A quoted name may follow
    // the id; then the line must also contain the round count, since other lines could begin the
    // same way.
    for (const auto& line : run.lines())
        if (line.text.rfind(name + ": ", 0) == 0 ||
            (line.text.rfind(name + " \"", 0) == 0 && line.text.find("\": ") != std::string::npos &&
             line.text.find(" round(s), ") != std::string::npos))
            return line.text;
    return std::string();
}

}  // namespace runnertest
