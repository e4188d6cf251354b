#pragma once

#include <cstddef>
#include <string>

namespace ktohost::web {

// A file of the page, built into ktohost.
struct WebAsset {
    const char* path;  // as requested: "/", "/page.js", ...
    const char* contentType;
    const unsigned char* data;
    std::size_t size;
};

// The built-in file served at path, or nullptr.
const WebAsset* findWebAsset(const std::string& path);
// Every built-in file; ends at an entry whose path is nullptr.
const WebAsset* webAssets();

}  // namespace ktohost::web
