/*
 * Checks the step that finds a signal file and reads its AI and ALARM sections into the device's
 * maps. SignalFileRun starts it by calling InitSetting with empty settings, which leaves a new
 * device in mode 1. Each test writes its files into a temporary working directory first, because
 * the lookup uses relative paths. Results are read from the maps, the captured lines and the
 * journal, where a missing InitSetting entry means that the host was not reached.
 */
#include <string>
#include <vector>

#include <boost/property_tree/ini_parser.hpp>
#include <gtest/gtest.h>

#include "TestDevice.h"
#include "support/StdoutCapture.h"
#include "support/TempWorkDir.h"

namespace {

const char* const kSimpleFile = "[AI]\nT1=AAAAAAAAA1,Temp\n[ALARM]\nA1=X1\n";

// Mode 1 on a device with data id 17, in the current working directory.
struct SignalFileRun {
    TestDevice device{17};
    // Members are built in order, so the capture starts once the device exists and ends before it
    // is destroyed.
    testsupport::StdoutCapture capture;

    bool run() { return device.InitSetting(Json::Value(Json::objectValue)); }
    std::vector<std::string> lines() const { return capture.lines(); }
};

}  // namespace

TEST(SignalFile, EachCandidateIsChosenWhenItIsTheOnlyFile)
{
    const char* candidates[] = {
        "ini/17.yaml", "ini/17.ini", "ini/hzqr_tvkprobe3.yaml", "ini/hzqr_tvkprobe3.ini",
        "ini/telvar/17.yaml", "ini/telvar/17.ini", "ini/telvar/hzqr_tvkprobe3.yaml",
        "ini/telvar/hzqr_tvkprobe3.ini",
    };
    for (const char* candidate : candidates) {
        // A fresh directory for each candidate keeps a file from an earlier pass from being found
        // instead.
        testsupport::TempWorkDir work;
        work.write(candidate, kSimpleFile);
        SignalFileRun r;
        EXPECT_TRUE(r.run());
        const auto lines = r.lines();
        // The test ends here if nothing was printed, as the next check reads the first line.
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(std::string("parse ini/yaml filename:./") + candidate, lines[0]);
        const bool yaml = std::string(candidate).find(".yaml") != std::string::npos;
        // A YAML file is chosen but not parsed, so it yields no signals even though its content
        // here is valid INI.
        EXPECT_EQ(yaml ? 0u : 1u, r.device.aiSignalMap_.size()) << candidate;
        EXPECT_EQ(1u, r.device.journal().count("InitSetting"));
    }
}

TEST(SignalFile, YamlIsChosenBeforeTheIniOfTheSameNameAndNotRead)
{
    testsupport::TempWorkDir work;
    work.write("ini/17.yaml", "not: read");
    work.write("ini/17.ini", kSimpleFile);
    SignalFileRun r;
    r.run();
    // The listing header is still printed after a YAML file, with no entries under it.
    EXPECT_EQ((std::vector<std::string>{"parse ini/yaml filename:./ini/17.yaml", "AI 17"}), r.lines());
    EXPECT_TRUE(r.device.aiSignalMap_.empty());
    EXPECT_TRUE(r.device.alarmSignalIdMap_.empty());
}

TEST(SignalFile, NoFileFoundIsReportedAndTheHostStillCalled)
{
    testsupport::TempWorkDir work;
    SignalFileRun r;
    EXPECT_TRUE(r.run());
    // With no match the file name stays empty, no parsing is tried and the run still succeeds.
    EXPECT_EQ((std::vector<std::string>{"data_id:17 model:hzqr_tvkprobe3 b ini not found",
                                        "parse ini/yaml filename:"}),
              r.lines());
    EXPECT_EQ(1u, r.device.journal().count("InitSetting"));
}

TEST(SignalFile, ValuesAreSplitAtTheFirstComma)
{
    testsupport::TempWorkDir work;
    work.write("ini/17.ini",
               "; comment\n# other comment\ntop=ignored\n[AI]\n"
               "T1 = A,B,C\nNoComma=XYZ\nTrail=ID1,\nEmpty=\nBlank = A , B \nEq=a=b,c=d\n"
               "[OTHER]\nx=1\n[ALARM]\nA1=X,Y,Z\nA2=Plain\nA3=,lead\n");
    SignalFileRun r;
    r.run();
    using Pair = std::pair<std::string, std::string>;
    // The reader splits at the first equals sign and trims the ends, then the value is split at
    // its first comma. Thus A,B,C gives A and B,C, while the blanks around the comma in Blank are
    // kept. Without a comma the whole value serves as both id and name.
    const std::map<std::string, Pair> expectedAi = {
        {"Blank", {"A ", " B"}}, {"Empty", {"", ""}},     {"Eq", {"a=b", "c=d"}},
        {"NoComma", {"XYZ", "XYZ"}}, {"T1", {"A", "B,C"}}, {"Trail", {"ID1", ""}},
    };
    EXPECT_EQ(expectedAi, r.device.aiSignalMap_);
    // Alarm entries keep only the part before the first comma, so a value that starts with a comma
    // gives an empty id.
    const std::map<std::string, std::string> expectedAlarm = {{"A1", "X"}, {"A2", "Plain"}, {"A3", ""}};
    EXPECT_EQ(expectedAlarm, r.device.alarmSignalIdMap_);
}

TEST(SignalFile, ListingIsInByteOrderAndAlarmLinesInFileOrder)
{
    testsupport::TempWorkDir work;
    work.write("ini/hzqr_tvkprobe3.ini",
               "[AI]\nb=ID_b,nb\nB=ID_B,nB\na=ID_a,na\n[ALARM]\nz=Z1\nA=A1,rest\n");
    SignalFileRun r;
    r.run();
    // Alarm lines are printed as entries are read, z before A. The signals are listed afterwards
    // from the sorted map, where the capital B precedes a and b.
    EXPECT_EQ((std::vector<std::string>{
                  "parse ini/yaml filename:./ini/hzqr_tvkprobe3.ini",
                  "alarmSignalIdMap_ z : Z1",
                  "alarmSignalIdMap_ A : A1",
                  "AI 17",
                  "first:B second:ID_B name:nB",
                  "first:a second:ID_a name:na",
                  "first:b second:ID_b name:nb",
              }),
              r.lines());
}

TEST(SignalFile, SecondCallKeepsKeysTheNewFileLacks)
{
    testsupport::TempWorkDir work;
    work.write("ini/17.ini", "[AI]\nk1=ID1,one\nk2=ID2,two\n[ALARM]\nx=1\n");
    SignalFileRun r;
    r.run();
    work.write("ini/17.ini", "[AI]\nk2=NEW,two\nk3=ID3,three\n[ALARM]\ny=2\n");
    r.run();
    using Pair = std::pair<std::string, std::string>;
    // Loading merges into the map: k2 is replaced, k3 is added and k1 stays although the second
    // file lacks it.
    const std::map<std::string, Pair> expected = {
        {"k1", {"ID1", "one"}}, {"k2", {"NEW", "two"}}, {"k3", {"ID3", "three"}}};
    EXPECT_EQ(expected, r.device.aiSignalMap_);
    EXPECT_EQ(2u, r.device.alarmSignalIdMap_.size());
}

TEST(SignalFile, ReaderAndTreeFailuresLeaveInitSetting)
{
    enum class Raised { Reader, Tree };
    struct Case {
        const char* file;
        Raised raised;
        const char* message;
        // The number of signals already stored when the exception leaves; they are not rolled
        // back.
        std::size_t aiStored;
    } cases[] = {
        {"[AI\nT1=A\n", Raised::Reader, "unmatched '['", 0},
        {"[AI]\nT1=A\n[AI]\nT2=B\n", Raised::Reader, "duplicate section name", 0},
        {"[AI]\nT1 A\n", Raised::Reader, "'=' character not found in line", 0},
        {"[AI]\n=A\n", Raised::Reader, "key expected", 0},
        {"[AI]\nT1=A\nT1=B\n", Raised::Reader, "duplicate key name", 0},
        {"[ALARM]\nA1=X\n", Raised::Tree, "No such node", 0},
        {"[AI]\n; only a comment\n[ALARM]\nA1=X\n", Raised::Tree, "No such node", 0},
        {"[AI]\nT1=AAAAAAAAA1,n\nT2=BBBBBBBBB2,m\n", Raised::Tree, "No such node", 2},
        {"[AI]\nT1=A\n[ALARM]\n", Raised::Tree, "No such node", 1},
    };
    // The file is parsed in full before anything is stored, so reader errors leave no signals. A
    // missing ALARM section shows only after the AI entries are in, hence 2 and 1 in the last two
    // rows. A section without keys counts as missing.
    for (const auto& c : cases) {
        testsupport::TempWorkDir work;
        work.write("ini/17.ini", c.file);
        SignalFileRun r;
        try {
            r.run();
            // Added as a failure that does not stop the test, so the remaining checks and files
            // still run.
            ADD_FAILURE() << "no exception for " << c.file;
        } catch (const boost::property_tree::ini_parser_error& error) {
            // The two exception types are siblings in Boost, so each handler sees only its own
            // kind, and the row says which one was due.
            EXPECT_EQ(Raised::Reader, c.raised) << c.file;
            EXPECT_NE(std::string::npos, std::string(error.what()).find(c.message)) << error.what();
        } catch (const boost::property_tree::ptree_bad_path& error) {
            EXPECT_EQ(Raised::Tree, c.raised) << c.file;
            EXPECT_NE(std::string::npos, std::string(error.what()).find(c.message)) << error.what();
        }
        EXPECT_EQ(c.aiStored, r.device.aiSignalMap_.size()) << c.file;
        EXPECT_TRUE(r.device.alarmSignalIdMap_.empty()) << c.file;
        EXPECT_EQ(0u, r.device.journal().count("InitSetting")) << c.file;
        // The listing comes after both sections are read, so its header must not appear when
        // either one fails.
        for (const auto& line : r.lines()) EXPECT_NE("AI 17", line) << c.file;
    }
}

TEST(SignalFile, ExistingPathThatCannotBeReadIsAReaderFailure)
{
    testsupport::TempWorkDir work;
    work.write("ini/17.ini/placeholder", "");  // a folder where the file should be
    SignalFileRun r;
    // The lookup accepts the path because it exists, and the failure comes only when the reader
    // tries to read it.
    EXPECT_THROW(r.run(), boost::property_tree::ini_parser_error);
    EXPECT_EQ(0u, r.device.journal().count("InitSetting"));
}
