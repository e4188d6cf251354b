#include "property_answer.h"

#include "frame.h"
#include "names.h"
#include "tag_reader.h"

namespace bacnet {

namespace {

// Reads the value of a Complex-ACK that the REAL decoder found well formed
// but not REAL: its header (type, invoke id, service) and tags 0, 1 and the
// optional 2 come before the opening tag 3. False, with the problem set,
// for a text in a character set that is not decoded and for a value of
// another type.
bool readOtherValue(const std::uint8_t* data, std::size_t size, PropertyAnswer& answer)
{
    const Frame frame = unwrapFrame(data, size);
    TagReader reader(frame.apdu + 3, frame.apduSize - 3);
    reader.contextObjectId(0);
    reader.contextUnsigned(1);
    if (reader.nextIsContext(2)) reader.contextUnsigned(2);
    reader.opening(3);
    const auto tag = reader.peek();
    if (!tag) return false;
    auto take = [](auto value, auto& into) {
        if (!value) return false;
        into = *value;
        return true;
    };
    bool read = false;
    switch (static_cast<AppTag>(tag->number)) {
    case AppTag::CharacterString: {
        const auto text = reader.applicationCharacterString();
        if (text && !text->utf8) {
            answer.problem = text->problem;
            return false;
        }
        read = text && take(text->utf8, answer.text);
        break;
    }
    case AppTag::Enumerated:
        read = take(reader.applicationEnumerated(), answer.number);
        break;
    case AppTag::Unsigned:
        read = take(reader.applicationUnsigned(), answer.number);
        break;
    case AppTag::Boolean: {
        const auto value = reader.applicationBoolean();
        read = value.has_value();
        answer.number = value.value_or(false) ? 1 : 0;
        break;
    }
    case AppTag::BitString:
        read = take(reader.applicationBitString(), answer.bits);
        break;
    case AppTag::ObjectIdentifier:
        read = take(reader.applicationObjectId(), answer.object);
        break;
    default:
        answer.problem = "value is " + applicationTagName(tag->number);
        return false;
    }
    if (read) answer.type = static_cast<AppTag>(tag->number);
    return read;
}

}  // namespace

PropertyAnswer decodePropertyAnswer(const std::uint8_t* data, std::size_t size)
{
    const Answer decoded = decodeReadPropertyAnswer(data, size);
    PropertyAnswer answer;
    answer.kind = decoded.kind;
    answer.invokeId = decoded.invokeId;
    answer.about = decoded.about;
    answer.real = decoded.value;
    answer.problem = decoded.text;
    if (decoded.kind == Answer::Kind::NonReal && readOtherValue(data, size, answer)) {
        answer.kind = Answer::Kind::Value;
        answer.problem.clear();
    }
    return answer;
}

}  // namespace bacnet
