/*
 * Appends BACnet-tagged values to the end of a caller's byte buffer. Each public function picks a
 * tag number and class, and the helpers turn these into a tag octet followed by big-endian
 * contents. Values of up to four octets go through putHeader, while bit and character strings go
 * through putLongHeader, which can extend the length. The range checks run before the first octet
 * is appended, so a call that throws std::invalid_argument leaves the buffer as it was.
 */
#include "tag_writer.h"

#include <cstring>
#include <stdexcept>

namespace bacnet::tags {

namespace {

constexpr std::uint8_t kContextClass = 0x08;
constexpr std::uint8_t kOpeningForm = 6;
constexpr std::uint8_t kClosingForm = 7;

// The tag numbers written here all fit the tag octet's high nibble.
std::uint8_t tagOctet(std::uint8_t number, bool context, std::uint8_t lengthValueType)
{
    // In the high nibble, 15 would announce a tag number in a following octet, a form not written
    // here.
    if (number > 14) throw std::invalid_argument("tag number above 14");
    return static_cast<std::uint8_t>((number << 4) | (context ? kContextClass : 0) |
                                     lengthValueType);
}

// Every value written here has at most four content octets, so the length
// always fits the tag octet.
void putHeader(Bytes& out, std::uint8_t number, bool context, std::uint32_t length)
{
    if (length > 4) throw std::invalid_argument("content longer than four octets");
    out.push_back(tagOctet(number, context, static_cast<std::uint8_t>(length)));
}

// Unsigned values use as few octets as hold them, at least one.
std::uint32_t unsignedLength(std::uint32_t value)
{
    if (value <= 0xFF) return 1;
    if (value <= 0xFFFF) return 2;
    if (value <= 0xFFFFFF) return 3;
    return 4;
}

// Writes the low length octets of value, highest first, and drops anything above them, so length
// must come from unsignedLength or be known to suffice. The unsigned index is tested before it is
// decremented, so the loop ends after i = 0.
void putBigEndian(Bytes& out, std::uint32_t value, std::uint32_t length)
{
    for (std::uint32_t i = length; i-- > 0;)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// With context tag 1 and value 300, the length is 2, the tag octet 0x1A and the contents 01 2C.
void putUnsignedTagged(Bytes& out, std::uint8_t number, bool context, std::uint32_t value)
{
    const std::uint32_t length = unsignedLength(value);
    putHeader(out, number, context, length);
    putBigEndian(out, value, length);
}

void putObjectIdTagged(Bytes& out, std::uint8_t number, bool context, ObjectId object)
{
    // The type sits above the instance's 22 bits, so a larger instance would spill into the type.
    if (object.type > kMaxObjectType || object.instance > kMaxInstance)
        throw std::invalid_argument("object identifier out of range");
    putHeader(out, number, context, 4);
    putBigEndian(out, (object.type << 22) | object.instance, 4);
}

}  // namespace

void putContextUnsigned(Bytes& out, std::uint8_t tag, std::uint32_t value)
{
    putUnsignedTagged(out, tag, true, value);
}

void putContextObjectId(Bytes& out, std::uint8_t tag, ObjectId object)
{
    putObjectIdTagged(out, tag, true, object);
}

// An opening tag has no length or contents, so tag 3 gives the single octet 0x3E, and its closing
// tag 0x3F.
void putOpening(Bytes& out, std::uint8_t tag)
{
    out.push_back(tagOctet(tag, true, kOpeningForm));
}

void putClosing(Bytes& out, std::uint8_t tag)
{
    out.push_back(tagOctet(tag, true, kClosingForm));
}

void putNull(Bytes& out)
{
    putHeader(out, static_cast<std::uint8_t>(AppTag::Null), false, 0);
}

// An application Boolean carries its value in the length field.
void putBoolean(Bytes& out, bool value)
{
    putHeader(out, static_cast<std::uint8_t>(AppTag::Boolean), false, value ? 1 : 0);
}

void putUnsigned(Bytes& out, std::uint32_t value)
{
    putUnsignedTagged(out, static_cast<std::uint8_t>(AppTag::Unsigned), false, value);
}

void putEnumerated(Bytes& out, std::uint32_t value)
{
    putUnsignedTagged(out, static_cast<std::uint8_t>(AppTag::Enumerated), false, value);
}

void putReal(Bytes& out, float value)
{
    static_assert(sizeof(float) == 4, "REAL is an IEEE-754 single");
    std::uint32_t bits = 0;
    // Copies the bit pattern instead of converting the number: 1.0f becomes 0x3F800000 and goes
    // out as 3F 80 00 00.
    std::memcpy(&bits, &value, sizeof bits);
    putHeader(out, static_cast<std::uint8_t>(AppTag::Real), false, 4);
    putBigEndian(out, bits, 4);
}

void putObjectId(Bytes& out, ObjectId object)
{
    putObjectIdTagged(out, static_cast<std::uint8_t>(AppTag::ObjectIdentifier), false, object);
}

namespace {

// Lengths above four take the extended forms: one octet up to 253, two
// octets after 254 beyond that.
void putLongHeader(Bytes& out, AppTag tag, std::size_t length)
{
    if (length > 0xFFFF) throw std::invalid_argument("value too long");
    const auto number = static_cast<std::uint8_t>(tag);
    if (length <= 4) {
        putHeader(out, number, false, static_cast<std::uint32_t>(length));
    } else {
        // A 5 in the length field says that the real length follows. A length of 300 is written as
        // 254, 01, 2C.
        out.push_back(tagOctet(number, false, 5));
        if (length < 254) {
            out.push_back(static_cast<std::uint8_t>(length));
        } else {
            out.push_back(254);
            putBigEndian(out, static_cast<std::uint32_t>(length), 2);
        }
    }
}

}  // namespace

void putBitString(Bytes& out, const std::vector<bool>& bits)
{
    const std::size_t octets = (bits.size() + 7) / 8;
    putLongHeader(out, AppTag::BitString, octets + 1);
    // The first content octet counts the unused low bits of the last one. Bits 1, 0, 1 give one
    // octet, 5 unused bits and 0xA0; an empty string gives just a 0.
    out.push_back(static_cast<std::uint8_t>(octets * 8 - bits.size()));
    for (std::size_t octet = 0; octet < octets; ++octet) {
        std::uint8_t value = 0;
        for (std::size_t bit = 0; bit < 8; ++bit) {
            const std::size_t index = octet * 8 + bit;
            if (index < bits.size() && bits[index]) value |= static_cast<std::uint8_t>(0x80 >> bit);
        }
        out.push_back(value);
    }
}

void putCharacterString(Bytes& out, const std::string& octets, std::uint8_t set)
{
    // The set octet counts as content, so four octets of text already need the extended length.
    putLongHeader(out, AppTag::CharacterString, octets.size() + 1);
    out.push_back(set);
    out.insert(out.end(), octets.begin(), octets.end());
}

}  // namespace bacnet::tags
