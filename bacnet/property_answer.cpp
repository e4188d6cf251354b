#include "property_answer.h"

#include "frame.h"
#include "tag_reader.h"

namespace bacnet {

namespace {

// Reads the value of a Complex-ACK that the REAL decoder found well formed
// but not REAL: its header (type, invoke id, service) and tags 0, 1 and the
// optional 2 come before the opening tag 3.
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
    switch (static_cast<AppTag>(tag->number)) {
    case AppTag::CharacterString: {
        auto text = reader.applicationCharacterString();
        if (!text) return false;
        answer.text = *text;
        break;
    }
    case AppTag::Enumerated: {
        auto number = reader.applicationEnumerated();
        if (!number) return false;
        answer.number = *number;
        break;
    }
    case AppTag::Unsigned: {
        auto number = reader.applicationUnsigned();
        if (!number) return false;
        answer.number = *number;
        break;
    }
    case AppTag::ObjectIdentifier: {
        auto object = reader.applicationObjectId();
        if (!object) return false;
        answer.number = object->instance;
        break;
    }
    default:
        return false;
    }
    answer.type = static_cast<AppTag>(tag->number);
    return true;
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
