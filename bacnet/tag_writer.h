#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "protocol.h"

// Appends tagged values in the BACnet encoding (tag octet, optional extended
// length, contents in big-endian order) to a byte buffer.
namespace bacnet::tags {

void putContextUnsigned(Bytes& out, std::uint8_t tag, std::uint32_t value);
void putContextObjectId(Bytes& out, std::uint8_t tag, ObjectId object);
void putOpening(Bytes& out, std::uint8_t tag);
void putClosing(Bytes& out, std::uint8_t tag);

void putNull(Bytes& out);
void putBoolean(Bytes& out, bool value);
void putUnsigned(Bytes& out, std::uint32_t value);
void putEnumerated(Bytes& out, std::uint32_t value);
void putReal(Bytes& out, float value);
void putObjectId(Bytes& out, ObjectId object);
// The first bit first.
void putBitString(Bytes& out, const std::vector<bool>& bits);
// octets: the text already in the character set set (0: UTF-8).
void putCharacterString(Bytes& out, const std::string& octets, std::uint8_t set = 0);

}  // namespace bacnet::tags
