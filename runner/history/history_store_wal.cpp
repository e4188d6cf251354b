#include "history_store_wal.h"

#include <algorithm>
#include <array>
#include <fstream>

namespace ktohost {

namespace {

constexpr std::size_t kHeaderSize = 32;
constexpr std::size_t kFrameHeaderSize = 24;
constexpr std::uint32_t kMagicLittleEndianSums = 0x377f0682;
constexpr std::uint32_t kMagicBigEndianSums = 0x377f0683;
constexpr std::uint32_t kFormatVersion = 3007000;

std::uint32_t bigEndian(const unsigned char* bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
           static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
}

std::uint32_t littleEndian(const unsigned char* bytes)
{
    return static_cast<std::uint32_t>(bytes[3]) << 24 | static_cast<std::uint32_t>(bytes[2]) << 16 |
           static_cast<std::uint32_t>(bytes[1]) << 8 | bytes[0];
}

// The log's running checksum over 32-bit words in the byte order its magic names.
struct Checksum {
    bool bigEndianWords;
    std::uint32_t s0 = 0;
    std::uint32_t s1 = 0;

    void add(const unsigned char* bytes, std::size_t size)
    {
        for (std::size_t i = 0; i + 8 <= size; i += 8) {
            const std::uint32_t x0 = bigEndianWords ? bigEndian(bytes + i) : littleEndian(bytes + i);
            const std::uint32_t x1 =
                bigEndianWords ? bigEndian(bytes + i + 4) : littleEndian(bytes + i + 4);
            s0 += x0 + s1;
            s1 += x1 + s0;
        }
    }
    bool matches(const unsigned char* stored) const
    {
        return bigEndian(stored) == s0 && bigEndian(stored + 4) == s1;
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
    std::array<unsigned char, kHeaderSize> header{};
    if (!in.read(reinterpret_cast<char*>(header.data()), header.size())) return std::nullopt;
    const std::uint32_t magic = bigEndian(header.data());
    if (magic != kMagicLittleEndianSums && magic != kMagicBigEndianSums) return std::nullopt;
    WalContent content;
    content.pageSize = bigEndian(header.data() + 8);
    if (bigEndian(header.data() + 4) != kFormatVersion || !validPageSize(content.pageSize))
        return std::nullopt;
    Checksum sum{magic == kMagicBigEndianSums};
    sum.add(header.data(), 24);
    if (!sum.matches(header.data() + 24)) return std::nullopt;

    std::array<unsigned char, kFrameHeaderSize> frameHeader{};
    std::vector<unsigned char> page(content.pageSize);
    std::vector<unsigned char> uncommittedFirstPage;
    while (in.read(reinterpret_cast<char*>(frameHeader.data()), frameHeader.size()) &&
           in.read(reinterpret_cast<char*>(page.data()), static_cast<std::streamsize>(page.size()))) {
        if (!std::equal(header.begin() + 16, header.begin() + 24, frameHeader.begin() + 8)) break;
        sum.add(frameHeader.data(), 8);
        sum.add(page.data(), page.size());
        if (!sum.matches(frameHeader.data() + 16)) break;
        if (bigEndian(frameHeader.data()) == 1) uncommittedFirstPage = page;
        const bool commits = bigEndian(frameHeader.data() + 4) != 0;
        if (commits && !uncommittedFirstPage.empty()) content.firstPage.swap(uncommittedFirstPage);
        if (commits) uncommittedFirstPage.clear();
    }
    return content;
}

}  // namespace ktohost
