// The parsing and help machinery of the command-line library is compiled
// here once, for every tool, instead of in each tool's own sources.
#include "cli/tool_command_line.h"

#include <memory>

namespace kto {

namespace {

// Changes only the order of the sections in normal mode; the pieces and every other mode come from
// the library's formatter.
class ToolHelpFormatter : public CLI::Formatter {
public:
    std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override
    {
        if (mode != CLI::AppFormatMode::Normal) return CLI::Formatter::make_help(app, name, mode);
        return make_usage(app, name) + "\n" + make_description(app) + make_groups(app, mode) + "\n" +
               make_footer(app);
    }
};

}  // namespace

void addCommonFlags(CLI::App& app)
{
    app.set_help_flag("-h,--help", "show this text and exit");
    // The version text is built here, so the app must have its name before this call.
    app.set_version_flag("--version", std::string(app.get_name()) + " " + KTO_VERSION,
                         "print the version and exit");
    auto formatter = std::make_shared<ToolHelpFormatter>();
    formatter->label("Usage", "usage");
    // Sets the column where descriptions start. The app shares ownership of the formatter, which
    // therefore outlives this function.
    formatter->column_width(30);
    app.formatter(formatter);
}

std::optional<int> parseCommandLine(CLI::App& app, int argc, char** argv)
{
    try {
        // CLI11 reports help and version requests by throwing, too. Their types derive from
        // ParseError, so their handlers must stand before the general one, or both would end as
        // usage errors. A normal return means that the tool goes on.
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

}  // namespace kto
