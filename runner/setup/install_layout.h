#pragma once

#include <string>

namespace ktohost {

// Where a layout keeps the plug-in and the examples, each relative to the
// folder of the ktohost executable.
struct LayoutPaths {
    std::string plugin;
    std::string examplesDir;
};

// The plug-in and examples ktohost uses by default, and which layout they
// come from: "installed", "build tree", or "none" when neither layout holds
// the plug-in (the paths are then the installed layout's, so that the
// refusal to load names where it looked).
struct InstallLayout {
    std::string name;
    std::string plugin;
    std::string examplesDir;
};

// The installed layout when its plug-in exists beside executableDir, else
// the build tree's when its plug-in exists, else "none".
InstallLayout findInstallLayout(const std::string& executableDir, const LayoutPaths& installed,
                                const LayoutPaths& buildTree);

// Where Debian's libjs-chart.js keeps the file the live page draws its
// chart with, within a JavaScript folder.
inline constexpr const char* kChartLibraryFile = "chart.js/chart.min.js";

// The chart library for a ktohost in executableDir: in the JavaScript
// folder of the install it belongs to (installedJavascript, relative to
// executableDir), else in Debian's own (/usr/share/javascript, where a build
// tree's ktohost finds it); empty when neither holds it.
std::string findChartLibrary(const std::string& executableDir, const std::string& installedJavascript);

// The folder of the running executable, from /proc/self/exe; empty when
// the link cannot be read.
std::string executableDir();

// One line for --help: which layout was taken and its two paths.
std::string describeLayout(const InstallLayout& layout);

}  // namespace ktohost
