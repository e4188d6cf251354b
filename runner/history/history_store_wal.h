#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ktohost {

// What a write-ahead log beside an SQLite database holds, read from the file
// itself so that nothing is replayed, checkpointed or deleted.
struct WalContent {
    std::uint32_t pageSize = 0;
    // The two salts of its header, as its frames and its index carry them.
    std::array<unsigned char, 8> salt{};
    // Frames up to the last intact commit: what a replay would apply.
    std::uint32_t committedFrames = 0;
};

// The log's content; nothing when the file is not a write-ahead log.
// Frames after the last intact commit are not part of it.
std::optional<WalContent> readWal(const std::string& path);

// The header of a log's shared-memory index (-shm), as SQLite keeps it in
// the byte order of the machine that wrote it.
struct WalIndexHeader {
    std::uint32_t pageSize = 0;  // 0 while the log it indexes is empty
    std::uint32_t maxFrame = 0;  // the last committed frame it indexes
    std::array<unsigned char, 8> salt{};
};

// The intact copies of the index's header: none when the file is no index,
// one when SQLite was stopped while it wrote the other.
std::vector<WalIndexHeader> readWalIndex(const std::string& path);

}  // namespace ktohost
