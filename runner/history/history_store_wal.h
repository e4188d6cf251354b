#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ktohost {

// What a write-ahead log beside an SQLite database holds, read from the file
// itself so that nothing is replayed, checkpointed or deleted.
struct WalContent {
    std::uint32_t pageSize = 0;
    // The newest committed image of page 1 (the header and the schema), or
    // empty when no committed transaction wrote it.
    std::vector<unsigned char> firstPage;
};

// The log's content; nothing when the file is not a write-ahead log.
// Frames after the last intact commit are not part of it.
std::optional<WalContent> readWal(const std::string& path);

}  // namespace ktohost
