/*
 * Creates a uniquely named folder, enters it, and on destruction returns to the earlier folder and
 * deletes the new one with its contents.
 */
#include "TempWorkDir.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <unistd.h>

namespace testsupport {

TempWorkDir::TempWorkDir() : previous_(std::filesystem::current_path().string())
{
    // mkdtemp overwrites the X characters in place, so this must be a writable array.
    char name[] = "/tmp/kto-work-XXXXXX";
    if (!mkdtemp(name)) throw std::runtime_error("cannot create a temporary folder");
    path_ = name;
    std::filesystem::current_path(path_);
}

TempWorkDir::~TempWorkDir()
{
    // The error_code overloads report failures without throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    std::filesystem::remove_all(path_, ignored);
}

void TempWorkDir::write(const std::string& path, const std::string& text) const
{
    const std::filesystem::path full = std::filesystem::path(path_) / path;
    std::filesystem::create_directories(full.parent_path());
    std::ofstream(full, std::ios::binary) << text;
}

}  // namespace testsupport
