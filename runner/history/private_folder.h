#pragma once

#include <string>

namespace ktohost {

// A folder of our own under $TMPDIR (or /tmp), that only we can enter,
// removed with everything in it when this goes.
class PrivateFolder {
public:
    // Throws std::runtime_error naming the folder it could not make.
    PrivateFolder();
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace ktohost
