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

// The folder of the running executable, from /proc/self/exe; empty when
// the link cannot be read.
std::string executableDir();

// One line for --help: which layout was taken and its two paths.
std::string describeLayout(const InstallLayout& layout);

}  // namespace ktohost
