#include "settings_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include <json/reader.h>

namespace ktohost {

Json::Value readSettingsObject(const std::string& path)
{
    return readSettingsObject(path, "--settings " + path);
}

Json::Value readSettingsObject(const std::string& path, const std::string& name)
{
    const std::string prefix = name + ": ";
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        throw std::runtime_error(prefix + "cannot be read: " + std::strerror(errno));
    if (S_ISDIR(status.st_mode)) throw std::runtime_error(prefix + "is a directory, not a file");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(prefix + "cannot be read: " + std::strerror(errno));
    Json::CharReaderBuilder builder;
    builder["failIfExtra"] = true;
    Json::Value settings;
    std::string errors;
    if (!Json::parseFromStream(builder, in, &settings, &errors)) {
        while (!errors.empty() && errors.back() == '\n') errors.pop_back();
        throw std::runtime_error(prefix + "not JSON: " + errors);
    }
    if (!settings.isObject()) throw std::runtime_error(prefix + "not a JSON object");
    return settings;
}

}  // namespace ktohost
