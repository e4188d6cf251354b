#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include <vector>

#include "character_set.h"
#include "protocol.h"

namespace bacnet {

struct Tag {
    enum class Form { Primitive, Opening, Closing };
    std::uint32_t number = 0;
    bool context = false;
    Form form = Form::Primitive;
    // Content octets that follow the header (none for an application Boolean,
    // whose value is in the header, nor for opening and closing tags).
    std::uint32_t length = 0;
};

// Reads tagged values from a byte range, never past its end: every read
// gives nothing when the bytes are too few or do not have the expected form,
// and leaves the position where it was.
class TagReader {
public:
    TagReader(const std::uint8_t* data, std::size_t size);

    bool atEnd() const;
    // The next tag's header, without consuming it.
    std::optional<Tag> peek() const;
    // True when the next tag is the context tag of that number, primitive.
    bool nextIsContext(std::uint8_t number) const;

    std::optional<std::uint32_t> contextUnsigned(std::uint8_t number);
    std::optional<ObjectId> contextObjectId(std::uint8_t number);
    bool opening(std::uint8_t number);
    bool closing(std::uint8_t number);

    std::optional<std::uint32_t> applicationEnumerated();
    std::optional<std::uint32_t> applicationUnsigned();
    std::optional<ObjectId> applicationObjectId();
    std::optional<bool> applicationBoolean();
    // A BitString's bits, the first one first.
    std::optional<std::vector<bool>> applicationBitString();
    // A CharacterString decoded from its character set: its UTF-8 text, or
    // the problem of a set that is not decoded (the value is consumed
    // either way).
    std::optional<DecodedText> applicationCharacterString();
    // Consumes the next application-tagged value: its tag, with the REAL in
    // real when it is one.
    std::optional<Tag> applicationValue(float& real);

private:
    struct Header {
        Tag tag;
        std::size_t size = 0;
    };
    std::optional<Header> header() const;
    std::optional<std::uint32_t> primitiveUnsigned(std::uint32_t number, bool context);
    std::optional<ObjectId> objectId(std::uint32_t number, bool context);

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

}  // namespace bacnet
