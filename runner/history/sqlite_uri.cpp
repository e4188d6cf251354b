#include "sqlite_uri.h"

namespace ktohost {

std::string sqliteUri(const std::string& path, const std::string& query)
{
    static const char digits[] = "0123456789ABCDEF";
    // "file:" and a path that starts with "//" would name an authority: an
    // absolute path gets an empty authority of its own.
    std::string uri = path.empty() || path[0] != '/' ? "file:" : "file://";
    for (const unsigned char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '/' || c == '.' || c == '-' ||
                           c == '_' || c == '~';
        if (plain) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += digits[c >> 4];
            uri += digits[c & 0xF];
        }
    }
    return query.empty() ? uri : uri + "?" + query;
}

}  // namespace ktohost
