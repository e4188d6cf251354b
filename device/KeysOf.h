#pragma once

#include <string>
#include <vector>

// The keys of a map, in its order: a walk that calls the host goes over
// these and looks each up again, as the host may change the map meanwhile.
template <typename Map>
std::vector<std::string> KeysOf(const Map& map)
{
    std::vector<std::string> keys;
    keys.reserve(map.size());
    for (const auto& entry : map) keys.push_back(entry.first);
    return keys;
}
