#pragma once

#include <string>

namespace testsupport {

// Makes a fresh temporary folder the working directory while it lives, so
// that "./ini/" lookups see only the files a test writes.
class TempWorkDir {
public:
    TempWorkDir();
    ~TempWorkDir();
    TempWorkDir(const TempWorkDir&) = delete;
    TempWorkDir& operator=(const TempWorkDir&) = delete;

    // Writes text to a path relative to the folder, making its parents.
    void write(const std::string& path, const std::string& text) const;
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::string previous_;
};

}  // namespace testsupport
