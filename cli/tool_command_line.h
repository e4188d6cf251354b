#pragma once

#include <iostream>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "kto_version.h"

namespace kto {

// Exit statuses of the tools.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int kExitForced = 130;

// Help as the tools write it: the usage line first, then what the tool
// does, its options and the notes of the footer.
class ToolHelpFormatter : public CLI::Formatter {
public:
    std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override
    {
        if (mode != CLI::AppFormatMode::Normal) return CLI::Formatter::make_help(app, name, mode);
        return make_usage(app, name) + "\n" + make_description(app) + make_groups(app, mode) + "\n" +
               make_footer(app);
    }
};

// An app with the tools' common flags: -h/--help and --version.
inline void addCommonFlags(CLI::App& app)
{
    app.set_help_flag("-h,--help", "show this text and exit");
    app.set_version_flag("--version", std::string(app.get_name()) + " " + KTO_VERSION,
                         "print the version and exit");
    auto formatter = std::make_shared<ToolHelpFormatter>();
    formatter->label("Usage", "usage");
    formatter->column_width(30);
    app.formatter(formatter);
}

// Parses the command line. Help and version go to stdout (status 0); a
// usage error goes to stderr as "TOOL: MESSAGE", MESSAGE naming the option
// (status 2). Nothing when the tool should go on.
inline std::optional<int> parseCommandLine(CLI::App& app, int argc, char** argv)
{
    try {
        app.parse(argc, argv);
        return std::nullopt;
    } catch (const CLI::CallForHelp&) {
        std::cout << app.help();
        return kExitOk;
    } catch (const CLI::CallForVersion& version) {
        std::cout << version.what() << "\n";
        return kExitOk;
    } catch (const CLI::ParseError& error) {
        std::cerr << app.get_name() << ": " << error.what() << "\n(" << app.get_name()
                  << " --help lists the options)\n";
        return kExitUsage;
    }
}

// A runtime failure: "TOOL: MESSAGE" on stderr, status 1.
inline int failure(const std::string& tool, const std::string& message)
{
    std::cerr << tool << ": " << message << "\n";
    return kExitFailure;
}

}  // namespace kto
