// The client's decoder of a datagram that may answer a ReadProperty. Any
// value it accepts must survive the server codec's encoding of the same
// answer unchanged.
#include <cstring>

#include "FuzzSupport.h"
#include "bacnet/client_codec.h"
#include "bacnet/server_codec.h"

namespace {

bool SameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using bacnet::Answer;
    const Answer answer = bacnet::decodeReadPropertyAnswer(data, size);
    const bool failure =
        answer.kind != Answer::Kind::Value && answer.kind != Answer::Kind::NotAnswer;
    FUZZ_CHECK(failure == !answer.text.empty());
    if (answer.kind != Answer::Kind::Value) return 0;

    FUZZ_CHECK(answer.invokeId.has_value());
    const bacnet::Bytes again = bacnet::encodeReadPropertyAck(
        *answer.invokeId, answer.about, bacnet::ApplicationValue::ofReal(answer.value));
    const Answer decoded = bacnet::decodeReadPropertyAnswer(again.data(), again.size());
    FUZZ_CHECK(decoded.kind == Answer::Kind::Value);
    FUZZ_CHECK(decoded.invokeId == answer.invokeId);
    FUZZ_CHECK(decoded.about == answer.about);
    FUZZ_CHECK(SameBits(decoded.value, answer.value));
    return 0;
}
