// ktohost --check-settings over the table of settings files in
// settings_cases/<case>/: settings.json (and the case's ini/ folder for
// mode 1), the expected check output in expected.txt and exit status in
// exit-status. Each case is checked from its own folder, as the plug-in
// looks for "./ini/" in its working directory; and the plug-in itself,
// loaded with dlopen, must do with the same settings what the check says.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <json/reader.h>

#include "commissioning/settings_check.h"
#include "support/SampledDevice.h"
#include "support/TempWorkDir.h"

namespace fs = std::filesystem;
using ktohost::checkSettingsFile;
using ktohost::SettingsCheck;

namespace {

std::string fileText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool startsWith(const std::string& text, const std::string& head)
{
    return text.rfind(head, 0) == 0;
}

std::vector<fs::path> cases()
{
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(SETTINGS_CASES_DIR))
        if (entry.is_directory()) found.push_back(entry.path());
    std::sort(found.begin(), found.end());
    return found;
}

// The working directory while it lives.
class InFolder {
public:
    explicit InFolder(const fs::path& folder) : previous_(fs::current_path())
    {
        fs::current_path(folder);
    }
    ~InFolder() { fs::current_path(previous_); }

private:
    fs::path previous_;
};

SettingsCheck checkCase(const fs::path& folder)
{
    InFolder inCase(folder);
    return checkSettingsFile("settings.json", {});
}

TEST(SettingsCheck, EachCaseGivesItsExpectedOutputAndExitStatus)
{
    const auto all = cases();
    ASSERT_GE(all.size(), 20u);
    for (const fs::path& folder : all) {
        const SettingsCheck check = checkCase(folder);
        const std::string name = folder.filename().string();
        const std::string shown =
            check.outcome == SettingsCheck::Outcome::CannotCheck ? check.failure + "\n" : check.text();
        EXPECT_EQ(fileText(folder / "expected.txt"), shown) << name;
        EXPECT_EQ(std::stoi(fileText(folder / "exit-status")), check.exitStatus()) << name;
    }
}

TEST(SettingsCheck, EveryExampleIsClean)
{
    for (const char* name : {"settings-mode1.json", "settings-mode3.json", "settings-mode5.json"}) {
        ktohost::SettingsCheckOptions options;
        options.iniDir = EXAMPLES_DIR "/ini";
        const SettingsCheck check = checkSettingsFile(std::string(EXAMPLES_DIR "/") + name, options);
        EXPECT_EQ(0, check.exitStatus()) << name << "\n" << check.text();
    }
}

// What cannot be checked at all: status 2, the reason, and nothing else.
TEST(SettingsCheck, AFileThatCannotBeCheckedSaysWhy)
{
    testsupport::TempWorkDir dir;
    fs::create_directory("a-folder");
    std::ofstream("empty.json").flush();
    std::ofstream("blank.json") << " \n\t\r\n";
    std::ofstream("not-json.json") << "{ \"appSetting\": ";
    std::ofstream("locked.json") << "{}";
    fs::permissions("locked.json", fs::perms::none);
    struct Case {
        const char* path;
        std::string failure;
    };
    std::vector<Case> cases = {
        {"missing.json", "cannot be read: No such file or directory"},
        {"a-folder", "is a directory"},
        {"/dev/null", "is not a regular file"},
        {"empty.json", "is empty"},
        {"blank.json", "is empty"},
        {"not-json.json",
         "not JSON: * Line 1, Column 17: Syntax error: value, object or array expected."},
    };
    // Whoever may read any file reads this one too.
    if (geteuid() != 0) cases.push_back({"locked.json", "cannot be read: Permission denied"});
    for (const Case& c : cases) {
        const SettingsCheck check = checkSettingsFile(c.path, {});
        EXPECT_EQ(2, check.exitStatus()) << c.path;
        EXPECT_EQ(c.failure, check.failure) << c.path;
        EXPECT_TRUE(check.lines.empty() && check.warnings.empty() && check.text().empty()) << c.path;
    }
}

TEST(SettingsCheck, CountsTheWarningsOfAFileForARun)
{
    const std::string cases = SETTINGS_CASES_DIR;
    EXPECT_EQ(0u, ktohost::settingsWarningCount(cases + "/mode5-rules/settings.json", {}));
    EXPECT_EQ(4u, ktohost::settingsWarningCount(cases + "/unknown-keys/settings.json", {}));
    EXPECT_EQ(0u, ktohost::settingsWarningCount(cases + "/not-json/settings.json", {}));
}

// What the check says the plug-in does, against what the plug-in does with
// the same settings: its mode line, whether its InitSetting fails, the
// signal file it chooses and the alarm ids it composes.
TEST(SettingsCheck, ThePluginDoesWhatTheCheckSays)
{
    for (const fs::path& folder : cases()) {
        const SettingsCheck check = checkCase(folder);
        if (check.outcome == SettingsCheck::Outcome::CannotCheck) continue;
        const std::string name = folder.filename().string();
        std::vector<std::string> expected;
        bool fails = false;
        for (const std::string& line : check.lines) {
            const auto modeEnd = line.find(": \"b_mode\" is ");
            const auto alarmId = line.find("\": alarm id ");
            if (startsWith(line, "mode ") && modeEnd != std::string::npos)
                expected.push_back("InitSetting 1 b_mode_:" + line.substr(5, modeEnd - 5));
            else if (startsWith(line, "  chosen: "))
                expected.push_back("parse ini/yaml filename:" + line.substr(10));
            else if (line == "  none of them exists")
                expected.push_back("parse ini/yaml filename:");
            else if (startsWith(line, "  signal \"") && alarmId != std::string::npos)
                expected.push_back("pelno:" + line.substr(10, alarmId - 10) + ":" +
                                   line.substr(alarmId + 12, line.find(',', alarmId) - alarmId - 12));
        }
        for (const std::string& warning : check.warnings)
            fails = fails || startsWith(warning, "the plug-in's InitSetting fails");

        InFolder inCase(folder);
        Json::Value settings;
        std::string errors;
        std::ifstream in("settings.json", std::ios::binary);
        ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &settings, &errors)) << name;
        testsupport::SampledDevice d;
        bool threw = false;
        try {
            d.start("", settings, 1);
        } catch (const std::exception&) {
            threw = true;
        }
        EXPECT_EQ(fails, threw) << name;
        std::vector<std::string> seen;
        for (const std::string& line : d.capture.lines())
            if (startsWith(line, "InitSetting ") || startsWith(line, "parse ini/yaml"))
                seen.push_back(line);
            else if (startsWith(line, "pelno:"))
                seen.push_back(line.substr(0, line.find(" level:")));
        EXPECT_EQ(expected, seen) << name;
    }
}

}  // namespace
