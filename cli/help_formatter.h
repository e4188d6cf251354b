#pragma once

#include <string>

#include <CLI/CLI.hpp>

namespace kto {

// Help as the tools write it: the usage line first, then what the tool
// does, its options and the notes of the footer. An option shows its name
// and the name of its value, nothing of the parser's own bookkeeping, and
// its description is wrapped to fit 79 columns.
class ToolHelpFormatter : public CLI::Formatter {
public:
    static constexpr std::size_t kLineWidth = 79;

    std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override;
    std::string optionGroups(const CLI::App* app) const;
    std::string make_option_opts(const CLI::Option* option) const override;
    std::string make_option(const CLI::Option* option, bool isPositional) const override;
};

// text broken at spaces into lines of at most width characters (a word
// longer than width stands alone), each but the first indented by indent
// spaces, each ended with a line end.
std::string wrapText(const std::string& text, std::size_t width, std::size_t indent);

}  // namespace kto
