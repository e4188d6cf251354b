#pragma once

#include <string>

namespace ktohost {

// Where a desk run works. The plug-in reads its signal files from "./ini/"
// of the working directory; a run given --ini DIR (other than that folder)
// works in a private folder of its own, made under $TMPDIR (or /tmp), whose
// "ini" is a symbolic link to DIR. The run goes back to its first working
// directory and removes the private folder when it ends; a forced end
// (a second SIGINT) leaves it behind.
class RunFolder {
public:
    // Why iniDir cannot be the signal-file folder; empty when it can.
    static std::string problem(const std::string& iniDir);

    // Makes the private folder unless iniDir is the working directory's
    // ./ini. Throws std::runtime_error when it cannot be made.
    explicit RunFolder(const std::string& iniDir);
    ~RunFolder();
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

    // Moves into the private folder, if there is one. Throws
    // std::runtime_error when it cannot.
    void enter();

    // The private folder, or empty when the run does not move.
    const std::string& path() const { return path_; }

private:
    std::string path_;
    int origin_ = -1;  // the first working directory, open
    bool entered_ = false;
};

// path from the working directory, as an absolute path (not resolved
// further): what a file name means once the run has moved.
std::string absolutePath(const std::string& path);

}  // namespace ktohost
