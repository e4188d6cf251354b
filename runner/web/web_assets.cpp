/*
 * Looks up built-in files by exact request path, scanning to the null-path end entry.
 */
#include "web_assets.h"

namespace ktohost::web {

const WebAsset* findWebAsset(const std::string& path)
{
    // The scan stops on a null path, so the table must keep that last entry, and if two entries
    // shared a path the first would win.
    for (const WebAsset* asset = webAssets(); asset->path; ++asset)
        if (path == asset->path) return asset;
    return nullptr;
}

}  // namespace ktohost::web
