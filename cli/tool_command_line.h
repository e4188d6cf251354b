#pragma once

#include <iostream>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "cli/help_formatter.h"
#include "cli/parse_error_text.h"
#include "cli/value_checks.h"
#include "kto_version.h"

namespace kto {

// Exit statuses of the tools.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int kExitForced = 130;

// An app with the tools' common flags: -h/--help and --version, and their
// help layout.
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

// A usage error: "TOOL: MESSAGE" and where to read on, on stderr; status 2.
// The hint names the option whose file was refused, or says where the
// options are listed.
inline int usageError(const std::string& tool, const std::string& message,
                      const std::string& fileOption = {})
{
    std::cerr << tool << ": " << message << "\n("
              << (fileOption.empty() ? tool + " --help lists the options"
                                     : tool + " --help tells what " + fileOption + " reads")
              << ")\n";
    return kExitUsage;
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
        return usageError(app.get_name(), parseErrorText(app, error));
    }
}

// A runtime failure: "TOOL: MESSAGE" on stderr, status 1.
inline int failure(const std::string& tool, const std::string& message)
{
    std::cerr << tool << ": " << message << "\n";
    return kExitFailure;
}

}  // namespace kto
