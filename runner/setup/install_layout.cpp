/*
 * Finds the plug-in, the examples and the chart library relative to the folder of the running
 * executable. findInstallLayout and findChartLibrary try the installed place first and then a
 * fallback, and a candidate counts only if it is a regular file.
 */
#include "install_layout.h"

#include <filesystem>
#include <system_error>

namespace ktohost {

namespace fs = std::filesystem;

namespace {

// Normalising works on the text alone: "/usr/bin" with "../lib/x.so" becomes "/usr/lib/x.so",
// without touching the disk.
InstallLayout resolve(const std::string& name, const fs::path& base, const LayoutPaths& paths)
{
    return {name, (base / paths.plugin).lexically_normal().string(),
            (base / paths.examplesDir).lexically_normal().string()};
}

bool isFile(const std::string& path)
{
    // The error_code overload makes a missing or unreachable path a plain false instead of an
    // exception.
    std::error_code error;
    return fs::is_regular_file(path, error);
}

}  // namespace

InstallLayout findInstallLayout(const std::string& executableDir, const LayoutPaths& installed,
                                const LayoutPaths& buildTree)
{
    const fs::path base(executableDir);
    InstallLayout layout = resolve("installed", base, installed);
    if (isFile(layout.plugin)) return layout;
    const InstallLayout built = resolve("build tree", base, buildTree);
    if (isFile(built.plugin)) return built;
    // Only the name changes; describeLayout tests for "none" to word its line.
    layout.name = "none";
    return layout;
}

std::string findChartLibrary(const std::string& executableDir, const std::string& installedJavascript)
{
    const fs::path installed = (fs::path(executableDir) / installedJavascript / kChartLibraryFile).lexically_normal();
    if (isFile(installed.string())) return installed.string();
    const fs::path debian = fs::path("/usr/share/javascript") / kChartLibraryFile;
    return isFile(debian.string()) ? debian.string() : std::string();
}

std::string executableDir()
{
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    // With an empty result as base, the layout paths stay relative and resolve against the working
    // directory.
    return error ? std::string() : self.parent_path().string();
}

std::string describeLayout(const InstallLayout& layout)
{
    const std::string paths = "plug-in " + layout.plugin + ", examples " + layout.examplesDir;
    if (layout.name == "none") return "Defaults: no plug-in found beside ktohost; looked for " + paths;
    return "Defaults from the " + layout.name + " layout: " + paths;
}

}  // namespace ktohost
