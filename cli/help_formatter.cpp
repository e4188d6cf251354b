/*
 * Lays out help text with option names in a left column and wrapped descriptions beside them. In
 * normal mode make_help joins the sections, optionGroups selects the options of each group, and
 * make_option sets one option using wrapText. Other modes go to the library's formatter.
 */
#include "help_formatter.h"

#include <sstream>

namespace kto {

std::string wrapText(const std::string& text, std::size_t width, std::size_t indent)
{
    std::istringstream words(text);
    std::string out;
    std::string line;
    for (std::string word; words >> word;) {
        // The 1 is the space before the word. An empty line accepts a word of any length, so an
        // overlong word never leaves a blank line before it.
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            out += line + "\n" + std::string(indent, ' ');
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    return out + line + "\n";
}

std::string ToolHelpFormatter::make_help(const CLI::App* app, std::string name,
                                         CLI::AppFormatMode mode) const
{
    if (mode != CLI::AppFormatMode::Normal) return CLI::Formatter::make_help(app, name, mode);
    return make_usage(app, name) + "\n" + make_description(app) + optionGroups(app) + "\n" +
           make_footer(app);
}

// Each group of options after one blank line.
std::string ToolHelpFormatter::optionGroups(const CLI::App* app) const
{
    std::string out;
    for (const std::string& group : app->get_groups()) {
        const auto options = app->get_options([&group](const CLI::Option* option) {
            return option->get_group() == group && option->nonpositional();
        });
        // CLI11 uses an empty group name for hidden options, so these are left out.
        if (group.empty() || options.empty()) continue;
        out += "\n" + group + ":\n";
        for (const CLI::Option* option : options) out += make_option(option, false);
    }
    return out;
}

std::string ToolHelpFormatter::make_option_opts(const CLI::Option* option) const
{
    // A type size of 0 marks a flag, which takes no value to show.
    if (option->get_type_size() == 0 || option->get_type_name().empty()) return std::string();
    return " " + option->get_type_name();
}

std::string ToolHelpFormatter::make_option(const CLI::Option* option, bool isPositional) const
{
    const std::size_t column = get_column_width();
    std::string name = "  " + make_option_name(option, isPositional) + make_option_opts(option);
    const std::string description = make_option_desc(option);
    if (description.empty()) return name + "\n";
    // Keeps at least one space before the description: with column 30, a 29-character name is
    // padded by one and a 30-character name gets a line of its own.
    if (name.size() + 1 > column) name += "\n" + std::string(column, ' ');
    else name += std::string(column - name.size(), ' ');
    // The column must stay below kLineWidth, since the subtraction is unsigned; a column of 30
    // leaves 49 characters.
    return name + wrapText(description, kLineWidth - column, column);
}

}  // namespace kto
