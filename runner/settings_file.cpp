/*
 * Reads one JSON object from a file with jsoncpp and starts each error with the option and path.
 */
#include "settings_file.h"

#include <fstream>
#include <stdexcept>

#include <json/reader.h>

namespace ktohost {

Json::Value readSettingsObject(const std::string& path)
{
    const std::string name = "--settings " + path + ": ";
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(name + "cannot be read");
    Json::CharReaderBuilder builder;
    // Without this the parser would ignore text after the first value, and "{} {}" would pass as
    // an empty object.
    builder["failIfExtra"] = true;
    Json::Value settings;
    std::string errors;
    if (!Json::parseFromStream(builder, in, &settings, &errors))
        throw std::runtime_error(name + "not JSON: " + errors);
    if (!settings.isObject()) throw std::runtime_error(name + "not a JSON object");
    return settings;
}

}  // namespace ktohost
