// The device's decoder of an incoming request. A ReadProperty it accepts
// must come back the same from the client's encoding of that request.
#include "FuzzSupport.h"
#include "bacnet/client_codec.h"
#include "bacnet/server_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using bacnet::IncomingRequest;
    const IncomingRequest request = bacnet::decodeRequest(data, size);
    if (request.status == IncomingRequest::Status::BadParameters)
        FUZZ_CHECK(request.rejectReason != 0);
    if (request.status != IncomingRequest::Status::ReadProperty) return 0;

    const bacnet::Bytes again = bacnet::encodeReadPropertyRequest(request.invokeId, request.read);
    const IncomingRequest decoded = bacnet::decodeRequest(again.data(), again.size());
    FUZZ_CHECK(decoded.status == IncomingRequest::Status::ReadProperty);
    FUZZ_CHECK(decoded.invokeId == request.invokeId);
    FUZZ_CHECK(decoded.read == request.read);
    return 0;
}
