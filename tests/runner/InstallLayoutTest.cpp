/*
 * Checks how ktohost finds its plug-in, examples and chart library starting from the folder of its
 * program. Most cases build a small tree in a temporary folder, pass its bin/ as the program's
 * folder and compare the paths that come back. The last one asks for the folder of the running
 * test program itself.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include "setup/install_layout.h"
#include "support/TempWorkDir.h"

namespace {

using ktohost::findInstallLayout;
using ktohost::InstallLayout;

// Both pairs are relative to the program's folder, so "../plugin/p.so" seen from bin/ is
// plugin/p.so beside it.
const ktohost::LayoutPaths kInstalled{"../lib/kto/plugins/p.so", "../share/p/examples"};
const ktohost::LayoutPaths kBuildTree{"../plugin/p.so", "../examples"};

TEST(InstallLayout, TakesTheInstalledLayoutFirstThenTheBuildTree)
{
    struct Case {
        std::vector<std::string> plugins;  // relative to the folder, beside bin/
        std::string name;
        std::string plugin;
        std::string examples;
    };
    const Case cases[] = {
        {{"lib/kto/plugins/p.so", "plugin/p.so"}, "installed", "lib/kto/plugins/p.so", "share/p/examples"},
        {{"plugin/p.so"}, "build tree", "plugin/p.so", "examples"},
        // A folder where the plug-in should be is not a plug-in.
        {{"lib/kto/plugins/p.so/x", "plugin/p.so"}, "build tree", "plugin/p.so", "examples"},
        // Neither: the installed paths, so that the refusal names them.
        {{}, "none", "lib/kto/plugins/p.so", "share/p/examples"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempWorkDir dir;
        std::filesystem::create_directories(dir.path() + "/bin");
        for (const auto& plugin : c.plugins) dir.write(plugin, "ELF");
        // The expected paths have no ".." left in them: bin/../plugin/p.so must come back as
        // plugin/p.so under the temporary folder.
        const InstallLayout layout = findInstallLayout(dir.path() + "/bin", kInstalled, kBuildTree);
        EXPECT_EQ(c.name, layout.name);
        EXPECT_EQ(dir.path() + "/" + c.plugin, layout.plugin);
        EXPECT_EQ(dir.path() + "/" + c.examples, layout.examplesDir);
    }
}

// The chart library of the install ktohost belongs to comes first; without
// one there, Debian's own (a build tree's ktohost).
TEST(InstallLayout, ChartLibraryOfTheInstallFirstThenDebiansOwn)
{
    testsupport::TempWorkDir dir;
    std::filesystem::create_directories(dir.path() + "/bin");
    const std::string debian = std::string("/usr/share/javascript/") + ktohost::kChartLibraryFile;
    // Whether the system has the library depends on the machine, so the expected value is worked
    // out here: the system's file if it exists, otherwise an empty path. This is asked before the
    // install gets its own copy, which must then win.
    const std::string fallback = std::filesystem::is_regular_file(debian) ? debian : "";
    EXPECT_EQ(fallback, ktohost::findChartLibrary(dir.path() + "/bin", "../share/javascript"));
    dir.write(std::string("share/javascript/") + ktohost::kChartLibraryFile, "chart");
    EXPECT_EQ(dir.path() + "/share/javascript/chart.js/chart.min.js",
              ktohost::findChartLibrary(dir.path() + "/bin", "../share/javascript"));
}

TEST(InstallLayout, HelpLineNamesTheLayoutAndBothPaths)
{
    EXPECT_EQ("Defaults from the installed layout: plug-in /u/lib/p.so, examples /u/share/ex",
              ktohost::describeLayout({"installed", "/u/lib/p.so", "/u/share/ex"}));
    EXPECT_EQ("Defaults: no plug-in found beside ktohost; looked for plug-in /u/lib/p.so, examples /u/share/ex",
              ktohost::describeLayout({"none", "/u/lib/p.so", "/u/share/ex"}));
}

TEST(InstallLayout, ExecutableDirIsTheFolderOfTheRunningProgram)
{
    const std::string dir = ktohost::executableDir();
    ASSERT_FALSE(dir.empty());
    EXPECT_TRUE(std::filesystem::path(dir).is_absolute()) << dir;
    // Looks for the test program by its file name, so renaming that program means changing this
    // line too.
    EXPECT_TRUE(std::filesystem::is_regular_file(dir + "/runner_tests")) << dir;
}

}  // namespace
