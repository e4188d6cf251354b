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

// An app with the tools' common flags: -h/--help and --version, and help
// written as the tools write it: the usage line first, then what the tool
// does, its options and the notes of the footer.
void addCommonFlags(CLI::App& app);

// Parses the command line. Help and version go to stdout (status 0); a
// usage error goes to stderr as "TOOL: MESSAGE", MESSAGE naming the option
// (status 2). Nothing when the tool should go on.
std::optional<int> parseCommandLine(CLI::App& app, int argc, char** argv);

// A runtime failure: "TOOL: MESSAGE" on stderr, status 1.
inline int failure(const std::string& tool, const std::string& message)
{
    std::cerr << tool << ": " << message << "\n";
    return kExitFailure;
}

}  // namespace kto
