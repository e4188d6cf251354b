/*
 * Implements the fuzz targets' common setup on process-wide state: the redirected standard output
 * and the changed working directory stay in force for the rest of the run. Setup errors throw
 * std::runtime_error, input that is not JSON is an ordinary false from ParseJson, and only Fail
 * aborts.
 */
#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

#include <json/reader.h>

namespace fuzzsupport {

void SilenceStdout()
{
    // Text still buffered has to go to the old output before the descriptor is replaced.
    std::fflush(stdout);
    const int null = ::open("/dev/null", O_WRONLY);
    if (null < 0 || ::dup2(null, STDOUT_FILENO) < 0)
        throw std::runtime_error("cannot silence stdout");
    ::close(null);
}

ScratchDir::ScratchDir()
{
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp overwrites the six X in place, so the pattern must
    // be a writable string.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/kto-fuzz-XXXXXX";
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create " + pattern);
    path_ = pattern;
}

ScratchDir::~ScratchDir()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void ScratchDir::write(const std::string& relative, const std::string& bytes) const
{
    const std::filesystem::path full = file(relative);
    std::filesystem::create_directories(full.parent_path());
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Also catches a failed open, since the stream then refuses the write and stays in its failed
    // state.
    if (!out) throw std::runtime_error("cannot write " + full.string());
}

void ScratchDir::enter() const
{
    std::filesystem::current_path(path_);
}

ScratchDir& WorkDirWithExampleSignals()
{
    static ScratchDir work;
    // The static's initializer runs on the first call only; later calls return the same folder
    // without writing or entering it again. If it throws, the next call tries again.
    static const bool ready = [] {
        work.write("ini/hzqr_tvkprobe3.ini", ReadFile(EXAMPLES_DIR "/ini/hzqr_tvkprobe3.ini"));
        work.enter();
        return true;
    }();
    static_cast<void>(ready);
    return work;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool ParseJson(const std::uint8_t* data, std::size_t size, Json::Value& value)
{
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    const char* text = reinterpret_cast<const char*>(data);
    std::string errors;
    // The explicit end pointer means the input needs no terminating zero. The error text is
    // dropped.
    return reader->parse(text, text + size, &value, &errors);
}

Json::Value ParseJsonFile(const std::string& path)
{
    const std::string text = ReadFile(path);
    Json::Value value;
    if (!ParseJson(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), value))
        throw std::runtime_error(path + " is not JSON");
    return value;
}

void Fail(const char* expression, const char* file, int line)
{
    std::fprintf(stderr, "%s:%d: fuzz check failed: %s\n", file, line, expression);
    std::abort();
}

}  // namespace fuzzsupport
