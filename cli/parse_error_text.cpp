#include "parse_error_text.h"

namespace kto {

namespace {

// The parser's texts for these errors start with the option's name: the
// option is found by it, the rest of the text is not used.
const CLI::Option* optionNamedAtStart(const CLI::App& app, const std::string& text)
{
    const CLI::Option* found = nullptr;
    for (const CLI::Option* option : app.get_options()) {
        const std::string name = option->get_name();
        const bool named = text.compare(0, name.size(), name) == 0 && text.size() > name.size() &&
                           (text[name.size()] == ':' || text[name.size()] == ' ');
        if (!named) continue;
        if (!found || name.size() > found->get_name().size()) found = option;
    }
    return found;
}

std::string extraArgumentText(const CLI::App& app)
{
    const auto extras = app.remaining();
    if (extras.empty()) return "an argument was not expected";
    const std::string& first = extras.front();
    if (first.size() > 1 && first[0] == '-') return first + ": no such option";
    return "\"" + first + "\": not an option; every argument is an option";
}

std::string countText(const CLI::Option& option)
{
    if (option.count() > 1)
        return option.get_name() + ": given " + std::to_string(option.count()) + " times; give it once";
    return option.get_name() + ": needs a value, " + option.get_type_name();
}

// "Could not convert: NAME = VALUE": only a flag's value is left for the
// parser to convert; every other value is checked before.
std::string conversionText(const CLI::App& app, const std::string& text)
{
    const std::string lead = "Could not convert: ";
    if (text.compare(0, lead.size(), lead) != 0) return std::string();
    const std::string rest = text.substr(lead.size());
    const CLI::Option* option = optionNamedAtStart(app, rest);
    const auto equals = rest.find(" = ");
    if (!option || equals == std::string::npos) return std::string();
    const std::string value = rest.substr(equals + 3);
    if (option->get_type_name().empty())
        return option->get_name() + ": \"" + value +
               "\" is neither true nor false; the flag alone means true";
    return option->get_name() + ": \"" + value + "\" cannot be read as " + option->get_type_name();
}

}  // namespace

std::string parseErrorText(const CLI::App& app, const CLI::ParseError& error)
{
    const std::string text = error.what();
    if (dynamic_cast<const CLI::ExtrasError*>(&error)) return extraArgumentText(app);
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error)) {
        if (const CLI::Option* option = optionNamedAtStart(app, text)) return countText(*option);
    }
    if (dynamic_cast<const CLI::ConversionError*>(&error)) {
        if (std::string ours = conversionText(app, text); !ours.empty()) return ours;
    }
    return text;
}

}  // namespace kto
