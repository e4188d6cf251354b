/*
 * Loads one settings file, checking in turn that it can be read, that it parses and that it holds
 * an object. A failure at any of these steps is thrown under the same prefix.
 */
#include "settings_file.h"

#include <stdexcept>

#include <json/reader.h>

#include "base/input_file.h"

namespace ktohost {

Json::Value readSettingsObject(const std::string& path)
{
    return readSettingsObject(path, "--settings " + path);
}

Json::Value readSettingsObject(const std::string& path, const std::string& name)
{
    const std::string prefix = name + ": ";
    std::string text;
    try {
        text = inputFileText(path);
    } catch (const InputFileError& error) {
        throw std::runtime_error(prefix + error.what());
    }
    Json::Value features;
    Json::CharReaderBuilder::setDefaults(&features);
    // Without this the JSON reader would accept text after the object, such as "{} x", and ignore
    // it.
    features["failIfExtra"] = true;
    Json::Value settings;
    std::string errors;
    if (!parseInputJson(text, features, settings, errors)) {
        while (!errors.empty() && errors.back() == '\n') errors.pop_back();
        throw std::runtime_error(prefix + "not JSON: " + errors);
    }
    if (!settings.isObject()) throw std::runtime_error(prefix + "not a JSON object");
    return settings;
}

}  // namespace ktohost
