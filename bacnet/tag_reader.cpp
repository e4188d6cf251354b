/*
 * Decodes BACnet tagged values from a caller's buffer, one after another. header() parses the tag
 * at the current position and checks that its contents fit, without moving. The typed reads build
 * on it: they compare class, number, form and length with what they expect, and advance pos_ past
 * header and contents only once the value is accepted. A caller can therefore try one read and, if
 * it gives nothing, try another at the same place.
 */
#include "tag_reader.h"

#include <cstring>

namespace bacnet {

namespace {

constexpr std::uint8_t kContextClass = 0x08;

// Takes at most four octets, since more would push the first ones out of the value. The octets 01
// 00 give 256.
std::uint32_t bigEndian(const std::uint8_t* bytes, std::uint32_t length)
{
    std::uint32_t value = 0;
    for (std::uint32_t i = 0; i < length; ++i) value = (value << 8) | bytes[i];
    return value;
}

}  // namespace

// Keeps the pointer and copies nothing, so the buffer must outlive the reader.
TagReader::TagReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

bool TagReader::atEnd() const
{
    return pos_ >= size_;
}

// The first octet holds the number in its high four bits, the class in bit 3 and a length or form
// code in the low three. So 0x09 is context tag 0 with one content octet, and 0x75 0x0B is
// application tag 7 with eleven. The size returned counts the header octets alone.
std::optional<TagReader::Header> TagReader::header() const
{
    std::size_t at = pos_;
    auto take = [&](std::size_t count) -> const std::uint8_t* {
        // Since at never passes size_, the subtraction cannot wrap; comparing at + count instead
        // could overflow.
        if (size_ - at < count) return nullptr;
        const std::uint8_t* bytes = data_ + at;
        at += count;
        return bytes;
    };
    const std::uint8_t* first = take(1);
    if (!first) return std::nullopt;
    Header result;
    Tag& tag = result.tag;
    tag.context = (*first & kContextClass) != 0;
    tag.number = *first >> 4;
    // Fifteen in the number bits means that the real number is in the next octet, where 0xFF is
    // reserved and refused.
    if (tag.number == 0x0F) {
        const std::uint8_t* extended = take(1);
        if (!extended || *extended == 0xFF) return std::nullopt;
        tag.number = *extended;
    }
    const std::uint8_t lengthValueType = *first & 0x07;
    if (lengthValueType == 6 || lengthValueType == 7) {
        // Opening and closing tags exist in the context class only.
        if (!tag.context) return std::nullopt;
        tag.form = lengthValueType == 6 ? Tag::Form::Opening : Tag::Form::Closing;
    } else if (!tag.context && tag.number == static_cast<std::uint32_t>(AppTag::Boolean)) {
        // For an application Boolean these bits are the value, not a length, so tag.length stays 0
        // and nothing beyond 0 or 1 is accepted.
        if (lengthValueType > 1) return std::nullopt;
    } else if (lengthValueType < 5) {
        tag.length = lengthValueType;
    } else {
        const std::uint8_t* extended = take(1);
        if (!extended) return std::nullopt;
        std::uint32_t lengthOctets = 0;
        if (*extended < 254) {
            tag.length = *extended;
        } else {
            // Below 254 the octet is the length itself; 254 announces a two-octet length and 255 a
            // four-octet one. FE 01 00 thus means 256 content octets.
            lengthOctets = *extended == 254 ? 2 : 4;
            const std::uint8_t* bytes = take(lengthOctets);
            if (!bytes) return std::nullopt;
            tag.length = bigEndian(bytes, lengthOctets);
        }
    }
    // Lets the typed reads take tag.length octets after the header without a bounds check of their
    // own.
    if (size_ - at < tag.length) return std::nullopt;
    result.size = at - pos_;
    return result;
}

std::optional<Tag> TagReader::peek() const
{
    auto found = header();
    if (!found) return std::nullopt;
    return found->tag;
}

bool TagReader::nextIsContext(std::uint8_t number) const
{
    auto tag = peek();
    return tag && tag->context && tag->number == number && tag->form == Tag::Form::Primitive;
}

// Accepts one to four content octets, which is what fits the result. Leading zero octets are
// allowed, so 00 05 reads as 5.
std::optional<std::uint32_t> TagReader::primitiveUnsigned(std::uint32_t number, bool context)
{
    auto found = header();
    if (!found) return std::nullopt;
    const Tag& tag = found->tag;
    if (tag.context != context || tag.number != number || tag.form != Tag::Form::Primitive ||
        tag.length < 1 || tag.length > 4)
        return std::nullopt;
    const std::uint32_t value = bigEndian(data_ + pos_ + found->size, tag.length);
    pos_ += found->size + tag.length;
    return value;
}

std::optional<std::uint32_t> TagReader::contextUnsigned(std::uint8_t number)
{
    return primitiveUnsigned(number, true);
}

std::optional<ObjectId> TagReader::contextObjectId(std::uint8_t number)
{
    return objectId(number, true);
}

std::optional<ObjectId> TagReader::applicationObjectId()
{
    return objectId(static_cast<std::uint32_t>(AppTag::ObjectIdentifier), false);
}

// The four octets hold the object type in the upper 10 bits and the instance in the lower 22:
// 0x02000005 is type 8, instance 5.
std::optional<ObjectId> TagReader::objectId(std::uint32_t number, bool context)
{
    auto found = header();
    if (!found || found->tag.context != context || found->tag.number != number ||
        found->tag.form != Tag::Form::Primitive || found->tag.length != 4)
        return std::nullopt;
    const std::uint32_t raw = bigEndian(data_ + pos_ + found->size, 4);
    pos_ += found->size + 4;
    return ObjectId{raw >> 22, raw & kMaxInstance};
}

// Consumes just the tag itself; the values inside are read by the calls that follow, up to the
// matching closing().
bool TagReader::opening(std::uint8_t number)
{
    auto found = header();
    if (!found || found->tag.form != Tag::Form::Opening || found->tag.number != number)
        return false;
    pos_ += found->size;
    return true;
}

bool TagReader::closing(std::uint8_t number)
{
    auto found = header();
    if (!found || found->tag.form != Tag::Form::Closing || found->tag.number != number)
        return false;
    pos_ += found->size;
    return true;
}

std::optional<std::uint32_t> TagReader::applicationEnumerated()
{
    return primitiveUnsigned(static_cast<std::uint32_t>(AppTag::Enumerated), false);
}

std::optional<std::uint32_t> TagReader::applicationUnsigned()
{
    return primitiveUnsigned(static_cast<std::uint32_t>(AppTag::Unsigned), false);
}

std::optional<DecodedText> TagReader::applicationCharacterString()
{
    auto found = header();
    if (!found || found->tag.context ||
        found->tag.number != static_cast<std::uint32_t>(AppTag::CharacterString) ||
        found->tag.length < 1)
        return std::nullopt;
    const std::uint8_t* contents = data_ + pos_ + found->size;
    // The first content octet names the character set and the rest is the text, hence the minimum
    // length of 1 above and the length less one here.
    DecodedText text = decodeCharacterString(contents[0], contents + 1, found->tag.length - 1);
    pos_ += found->size + found->tag.length;
    return text;
}

std::optional<bool> TagReader::applicationBoolean()
{
    auto found = header();
    if (!found || found->tag.context ||
        found->tag.number != static_cast<std::uint32_t>(AppTag::Boolean))
        return std::nullopt;
    // An application Boolean's value is the length field of its tag octet.
    const bool value = (data_[pos_] & 0x07) != 0;
    pos_ += found->size;
    return value;
}

// The first content octet says how many bits at the end of the last octet are unused. Contents 05
// A0 give 8 - 5 = 3 bits: 1, 0, 1.
std::optional<std::vector<bool>> TagReader::applicationBitString()
{
    auto found = header();
    if (!found || found->tag.context ||
        found->tag.number != static_cast<std::uint32_t>(AppTag::BitString) ||
        found->tag.length < 1)
        return std::nullopt;
    const std::uint8_t* contents = data_ + pos_ + found->size;
    const std::uint32_t octets = found->tag.length - 1;
    const std::uint8_t unused = contents[0];
    // With no data octets, a nonzero unused count would make the unsigned bit count below wrap to
    // a huge number.
    if (unused > 7 || (octets == 0 && unused != 0)) return std::nullopt;
    std::vector<bool> bits;
    for (std::uint32_t i = 0; i < octets * 8 - unused; ++i)
        bits.push_back((contents[1 + i / 8] >> (7 - i % 8)) & 1);
    pos_ += found->size + found->tag.length;
    return bits;
}

// Values other than a REAL are skipped by their length and leave real untouched, so the caller
// must look at the returned tag number before using it. A Boolean's value is not reported, as the
// tag does not carry it.
std::optional<Tag> TagReader::applicationValue(float& real)
{
    auto found = header();
    if (!found || found->tag.context) return std::nullopt;
    const Tag& tag = found->tag;
    if (tag.number == static_cast<std::uint32_t>(AppTag::Real)) {
        if (tag.length != 4) return std::nullopt;
        const std::uint32_t bits = bigEndian(data_ + pos_ + found->size, 4);
        // Copies the bit pattern into the float; a cast would convert the integer's numeric value
        // instead.
        std::memcpy(&real, &bits, sizeof real);
    }
    pos_ += found->size + tag.length;
    return tag;
}

}  // namespace bacnet
