/*
 * Reads a write-ahead log and its shared-memory index through plain input streams, so neither file
 * is changed, and reports only what their checksums bear out. readWal checks the log's header and
 * then walks the frames in file order with one running Checksum, which makes each frame depend on
 * those before it. readWalIndex sums its two header copies separately, in the machine's own byte
 * order. Both hand back a page size and salt, by which a caller can compare an index with a log.
 */
#include "history_store_wal.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <vector>

namespace ktohost {

namespace {

constexpr std::size_t kWalHeaderSize = 32;
constexpr std::size_t kFrameHeaderSize = 24;
constexpr std::uint32_t kMagicLittleEndianSums = 0x377f0682;
constexpr std::uint32_t kMagicBigEndianSums = 0x377f0683;
constexpr std::uint32_t kFormatVersion = 3007000;
// The index header is kept twice, one copy after the other; each copy ends
// with a checksum of the 40 octets before it.
constexpr std::size_t kIndexHeaderSize = 48;
constexpr std::size_t kIndexChecksumAt = 40;

std::uint32_t bigEndian(const unsigned char* bytes)
{
    // The casts come before the shifts: an octet promotes to int, and 0x80 << 24 would not fit in
    // one.
    return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
           static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
}

std::uint32_t littleEndian(const unsigned char* bytes)
{
    return static_cast<std::uint32_t>(bytes[3]) << 24 | static_cast<std::uint32_t>(bytes[2]) << 16 |
           static_cast<std::uint32_t>(bytes[1]) << 8 | bytes[0];
}

template <typename Word>
Word native(const unsigned char* bytes)
{
    // Copied, not cast, because the octets need not be aligned for Word.
    Word word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

enum class WordOrder { big, little, native };

// The log's running checksum over 32-bit words in the order given.
struct Checksum {
    WordOrder order;
    std::uint32_t s0 = 0;
    std::uint32_t s1 = 0;

    std::uint32_t word(const unsigned char* bytes) const
    {
        switch (order) {
        case WordOrder::big: return bigEndian(bytes);
        case WordOrder::little: return littleEndian(bytes);
        case WordOrder::native: break;
        }
        return native<std::uint32_t>(bytes);
    }
    // Takes eight octets a step and leaves out a shorter tail, so callers pass multiples of eight.
    // s1 uses the s0 just updated, and both wrap at 32 bits: from zero, the words 1 and 2 give s0
    // = 1 and s1 = 3.
    void add(const unsigned char* bytes, std::size_t size)
    {
        for (std::size_t i = 0; i + 8 <= size; i += 8) {
            s0 += word(bytes + i) + s1;
            s1 += word(bytes + i + 4) + s0;
        }
    }
    bool matchesBigEndian(const unsigned char* stored) const
    {
        return bigEndian(stored) == s0 && bigEndian(stored + 4) == s1;
    }
    bool matchesNative(const unsigned char* stored) const
    {
        return native<std::uint32_t>(stored) == s0 && native<std::uint32_t>(stored + 4) == s1;
    }
};

bool validPageSize(std::uint32_t size)
{
    return size >= 512 && size <= 65536 && (size & (size - 1)) == 0;
}

}  // namespace

std::optional<WalContent> readWal(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::array<unsigned char, kWalHeaderSize> header{};
    if (!in.read(reinterpret_cast<char*>(header.data()), header.size())) return std::nullopt;
    const std::uint32_t magic = bigEndian(header.data());
    if (magic != kMagicLittleEndianSums && magic != kMagicBigEndianSums) return std::nullopt;
    WalContent content;
    content.pageSize = bigEndian(header.data() + 8);
    if (bigEndian(header.data() + 4) != kFormatVersion || !validPageSize(content.pageSize))
        return std::nullopt;
    Checksum sum{magic == kMagicBigEndianSums ? WordOrder::big : WordOrder::little};
    // Not reset afterwards: the first frame's sum goes on from the header's.
    sum.add(header.data(), 24);
    if (!sum.matchesBigEndian(header.data() + 24)) return std::nullopt;
    std::copy(header.begin() + 16, header.begin() + 24, content.salt.begin());

    std::array<unsigned char, kFrameHeaderSize> frameHeader{};
    std::vector<unsigned char> page(content.pageSize);
    std::uint32_t frames = 0;
    while (in.read(reinterpret_cast<char*>(frameHeader.data()), frameHeader.size()) &&
           in.read(reinterpret_cast<char*>(page.data()), static_cast<std::streamsize>(page.size()))) {
        // A frame with other salts is left over from an earlier use of the log.
        if (!std::equal(content.salt.begin(), content.salt.end(), frameHeader.begin() + 8)) break;
        // Of the frame header only the first eight octets are summed; the salts were compared
        // above and the rest is the stored sum.
        sum.add(frameHeader.data(), 8);
        sum.add(page.data(), page.size());
        if (!sum.matchesBigEndian(frameHeader.data() + 16)) break;
        ++frames;
        // A non-zero second word marks a commit. If frames 1 to 3 are intact and only 2 commits,
        // the count stays 2.
        if (bigEndian(frameHeader.data() + 4) != 0) content.committedFrames = frames;
    }
    return content;
}

std::vector<WalIndexHeader> readWalIndex(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::array<unsigned char, 2 * kIndexHeaderSize> copies{};
    std::vector<WalIndexHeader> intact;
    if (!in.read(reinterpret_cast<char*>(copies.data()), copies.size())) return intact;
    for (const unsigned char* header : {copies.data(), copies.data() + kIndexHeaderSize}) {
        Checksum sum{WordOrder::native};
        sum.add(header, kIndexChecksumAt);
        const bool initialised = header[12] == 1;
        if (native<std::uint32_t>(header) != kFormatVersion || !initialised ||
            !sum.matchesNative(header + kIndexChecksumAt))
            continue;
        WalIndexHeader index;
        // 65536 is kept as 1, as in the database header.
        const std::uint16_t size = native<std::uint16_t>(header + 14);
        // 4096 passes the first mask unchanged; a stored 1 gives 0 + 65536.
        index.pageSize = (size & 0xFE00u) + ((size & 0x0001u) << 16);
        index.maxFrame = native<std::uint32_t>(header + 16);
        std::copy(header + 32, header + 40, index.salt.begin());
        intact.push_back(index);
    }
    return intact;
}

}  // namespace ktohost
