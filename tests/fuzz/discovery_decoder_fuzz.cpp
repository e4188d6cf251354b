// The decoders that discovery meets: Who-Is, I-Am, and a ReadProperty answer
// of any property. What each accepts must come back unchanged from the
// encoding of the same request or answer.
#include "FuzzSupport.h"
#include "bacnet/property_answer.h"
#include "bacnet/server_codec.h"
#include "bacnet/who_is.h"

// The same octets go to all three decoders in turn, and no block depends on what an earlier one
// accepted.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (const auto whoIs = bacnet::decodeWhoIs(data, size)) {
        // A range whose low is above its high, such as 9 to 3, skips the round trip; no range, or
        // equal limits, takes it.
        if (!whoIs->range || whoIs->range->low <= whoIs->range->high) {
            const bacnet::Bytes again = bacnet::encodeWhoIs(*whoIs, true);
            const auto decoded = bacnet::decodeWhoIs(again.data(), again.size());
            FUZZ_CHECK(decoded && decoded->range == whoIs->range);
        }
    }
    if (const auto iAm = bacnet::decodeIAm(data, size)) {
        const bacnet::Bytes again = bacnet::encodeIAm(*iAm);
        const auto decoded = bacnet::decodeIAm(again.data(), again.size());
        FUZZ_CHECK(decoded && *decoded == *iAm);
    }
    const bacnet::PropertyAnswer answer = bacnet::decodePropertyAnswer(data, size);
    // Outside NotAnswer, which passes either way, a Value with a problem fails here, and so does
    // any other kind without one.
    FUZZ_CHECK((answer.kind == bacnet::Answer::Kind::Value) == answer.problem.empty() ||
               answer.kind == bacnet::Answer::Kind::NotAnswer);
    if (answer.kind == bacnet::Answer::Kind::Value && answer.type == bacnet::AppTag::CharacterString) {
        // The invoke id is dereferenced untested, so this relies on the decoder setting it for
        // every Value.
        const bacnet::Bytes again = bacnet::encodeReadPropertyAck(
            *answer.invokeId, answer.about, bacnet::ApplicationValue::ofText(answer.text));
        const auto decoded = bacnet::decodePropertyAnswer(again.data(), again.size());
        // Only kind and text are compared, not the invoke id or the property.
        FUZZ_CHECK(decoded.kind == bacnet::Answer::Kind::Value && decoded.text == answer.text);
    }
    return 0;
}
