#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <json/value.h>

// What the fuzz targets share: quiet standard output, a scratch folder,
// the settings text as JSON, and a check that counts as a finding.
namespace fuzzsupport {

// Sends the process's standard output to /dev/null: the plug-in writes lines
// for every settings load and every round. libFuzzer reports on stderr.
void SilenceStdout();

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it when
// the object goes.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& relative) const { return path_ + "/" + relative; }
    // Writes bytes to a path relative to the folder, making its parents.
    void write(const std::string& relative, const std::string& bytes) const;
    // Makes the folder the working directory, for the plug-in's "./ini/".
    void enter() const;

private:
    std::string path_;
};

// A folder whose "ini/" holds the example signal-definition file, made the
// working directory: mode 1 then loads real signals.
ScratchDir& WorkDirWithExampleSignals();

std::string ReadFile(const std::string& path);

// The input as JSON, parsed as the host parses settings; false when it is
// not JSON.
bool ParseJson(const std::uint8_t* data, std::size_t size, Json::Value& value);
// A JSON file such as one of the examples; throws when it is not JSON.
Json::Value ParseJsonFile(const std::string& path);

// Reports a broken expectation and aborts, which libFuzzer records as a
// finding with the input that caused it.
[[noreturn]] void Fail(const char* expression, const char* file, int line);

}  // namespace fuzzsupport

#define FUZZ_CHECK(condition) \
    ((condition) ? static_cast<void>(0) : ::fuzzsupport::Fail(#condition, __FILE__, __LINE__))
