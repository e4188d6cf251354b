#pragma once

#include <string>

#include <CLI/CLI.hpp>

namespace kto {

// What went wrong with the command line, in the tools' words, naming the
// option or argument concerned: the parser's own texts ("At Most 1 required
// but received 2", "Could not convert", "The following argument was not
// expected") never reach the user. app is the app that error came from.
std::string parseErrorText(const CLI::App& app, const CLI::ParseError& error);

}  // namespace kto
