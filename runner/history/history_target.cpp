#include "history_target.h"

#include <filesystem>
#include <system_error>

namespace ktohost {

std::string historyTarget(const std::string& path)
{
    // As many as the kernel follows: a loop ends the same way.
    constexpr int kMostLinks = 40;
    std::filesystem::path target = path;
    std::error_code error;
    for (int link = 0; link < kMostLinks; ++link) {
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(target, error))) break;
        const std::filesystem::path next = std::filesystem::read_symlink(target, error);
        if (error) break;
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    return target.string();
}

}  // namespace ktohost
