/*
 * Keeps each settings file's JSON once and maps data ids to file names, so devices with the same
 * file share one copy.
 */
#include "site_settings.h"

namespace ktohost::web {

void SiteSettings::add(unsigned int dataId, const std::string& file, const Json::Value& settings)
{
    // emplace keeps the settings first stored for a file; adding it again only maps another
    // device.
    settingsOf_.emplace(file, settings);
    fileOf_[dataId] = file;
    if (!first_) first_ = dataId;
}

std::optional<Json::Value> SiteSettings::json(std::optional<unsigned int> dataId) const
{
    const auto id = dataId ? dataId : first_;
    if (!id) return std::nullopt;
    const auto file = fileOf_.find(*id);
    if (file == fileOf_.end()) return std::nullopt;
    Json::Value json(Json::objectValue);
    json["data_id"] = *id;
    json["file"] = file->second;
    json["settings"] = settingsOf_.at(file->second);
    return json;
}

}  // namespace ktohost::web
