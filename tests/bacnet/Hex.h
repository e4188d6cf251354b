#pragma once

#include <cstdio>
#include <stdexcept>
#include <string>

#include "bacnet/protocol.h"

namespace bacnettest {

// Bytes from hex pairs, spaces ignored: "81 0A 00 11".
inline bacnet::Bytes hex(const std::string& text)
{
    bacnet::Bytes bytes;
    std::string digits;
    for (char c : text)
        if (c != ' ') digits += c;
    if (digits.size() % 2 != 0) throw std::invalid_argument("odd hex digits: " + text);
    for (std::size_t i = 0; i < digits.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return bytes;
}

inline std::string hexText(const bacnet::Bytes& bytes)
{
    std::string text;
    char pair[4];
    for (auto byte : bytes) {
        std::snprintf(pair, sizeof pair, "%02X ", byte);
        text += pair;
    }
    if (!text.empty()) text.pop_back();
    return text;
}

// The frame with its BVLC length rewritten to match its size, so that a cut
// reaches the NPDU and APDU decoders instead of failing the length check.
inline bacnet::Bytes withBvlcLength(bacnet::Bytes frame)
{
    if (frame.size() >= 4) {
        frame[2] = static_cast<std::uint8_t>(frame.size() >> 8);
        frame[3] = static_cast<std::uint8_t>(frame.size());
    }
    return frame;
}

}  // namespace bacnettest
