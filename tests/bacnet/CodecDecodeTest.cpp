// Decoding of answers (client side) and of requests (device side) from
// hand-written datagrams, and of every truncation of them.

#include <gtest/gtest.h>

#include "Hex.h"
#include "bacnet/client_codec.h"
#include "bacnet/server_codec.h"

using namespace bacnet;
using bacnettest::hex;
using bacnettest::withBvlcLength;
using Kind = Answer::Kind;

namespace {

// Outside the 0..255 of a real invoke id, so it can stand for "the answer must carry none"; this
// is why the field below is an int.
constexpr int kNoInvokeId = -1;

// One datagram and what its decoding must give. about is compared only for Value and NonReal and
// value only for Value, so the other rows leave them at their defaults.
struct AnswerCase {
    const char* name;
    const char* frame;
    Kind kind;
    int invokeId;
    const char* text;  // expected failure text; empty for Value and NotAnswer
    ReadPropertyRequest about{};
    float value = 0.0f;
};

// The point most frames name: 3000367 is 00 2D C8 2F on the wire and property 85 is 55, as in "0C
// 00 2D C8 2F  19 55".
const ReadPropertyRequest kAi367{{0, 3000367}, 85, kArrayAll};

// Both answer tests read this table. The third and fourth octets give the length of the whole
// datagram, 00 17 for the 23 octets of Real, so a changed frame needs its length changed too. A
// Malformed row keeps its invoke id when the fault comes after that octet, as in TwoValues, and
// has none when the BVLC or NPDU is at fault. Names become test names, so they must be unique and
// hold only letters and digits.
const AnswerCase kAnswers[] = {
    {"Real", "81 0A 00 17  01 00  30 01 0C  0C 00 2D C8 2F  19 55  3E 44 41 AC 00 00 3F",
     Kind::Value, 1, "", kAi367, 21.5f},
    {"RealWithArrayIndex",
     "81 0A 00 19  01 00  30 09 0C  0C 00 2D C8 2F  19 55  29 02  3E 44 BF A0 00 00 3F",
     Kind::Value, 9, "", {{0, 3000367}, 85, 2}, -1.25f},
    // Forwarded-NPDU names the originating B/IP address 127.0.0.1:47808 first.
    {"ForwardedNpdu",
     "81 04 00 1D  7F 00 00 01 BA C0  01 00  30 02 0C  0C 00 2D C8 30  19 55  3E 44 41 20 00 00 3F",
     Kind::Value, 2, "", {{0, 3000368}, 85, kArrayAll}, 10.0f},
    // Routed through network 5 from station 07: SNET, SLEN and SADR precede the APDU.
    {"RoutedFromAnotherNetwork",
     "81 0A 00 1B  01 08 00 05 01 07  30 03 0C  0C 00 2D C8 2F  19 55  3E 44 41 AC 00 00 3F",
     Kind::Value, 3, "", kAi367, 21.5f},
    {"ErrorUnknownObject", "81 0A 00 0D  01 00  50 04 0C  91 01  91 1F", Kind::Error, 4,
     "error: object/unknown-object"},
    {"ErrorUnknownProperty", "81 0A 00 0D  01 00  50 04 0C  91 02  91 20", Kind::Error, 4,
     "error: property/unknown-property"},
    {"ErrorCodeWithoutName", "81 0A 00 0D  01 00  50 04 0C  91 07  91 C8", Kind::Error, 4,
     "error: communication/200"},
    {"Reject", "81 0A 00 09  01 00  60 05 09", Kind::Reject, 5, "reject: unrecognized-service"},
    {"Abort", "81 0A 00 09  01 00  71 06 09", Kind::Abort, 6, "abort: out-of-resources"},
    // Segmented and more-follows bits, sequence 0, proposed window 4.
    {"SegmentedAck",
     "81 0A 00 19  01 00  3C 07 00 04 0C  0C 00 2D C8 2F  19 55  3E 44 41 AC 00 00 3F",
     Kind::Segmented, 7, "segmented answer not supported"},
    {"UnsignedValue", "81 0A 00 15  01 00  30 08 0C  0C 00 2D C8 2F  19 55  3E 22 01 2C 3F",
     Kind::NonReal, 8, "value is Unsigned, not REAL", kAi367},
    // Six content octets need the extended length octet: 75 06.
    {"CharacterStringValue",
     "81 0A 00 1A  01 00  30 08 0C  0C 00 2D C8 2F  19 55  3E 75 06 00 68 65 6C 6C 6F 3F",
     Kind::NonReal, 8, "value is Character String, not REAL", kAi367},
    {"DoubleValue",
     "81 0A 00 1C  01 00  30 08 0C  0C 00 2D C8 2F  19 55  3E 55 08 40 35 80 00 00 00 00 00 3F",
     Kind::NonReal, 8, "value is Double, not REAL", kAi367},
    {"RealOfTwoOctets", "81 0A 00 15  01 00  30 01 0C  0C 00 2D C8 2F  19 55  3E 42 41 AC 3F",
     Kind::Malformed, 1, "malformed answer: property value unreadable"},
    {"TwoValues",
     "81 0A 00 1C  01 00  30 01 0C  0C 00 2D C8 2F  19 55  3E 44 41 AC 00 00 44 41 AC 00 00 3F",
     Kind::Malformed, 1, "malformed answer: property value not closed"},
    {"OctetsAfterTheValue",
     "81 0A 00 18  01 00  30 01 0C  0C 00 2D C8 2F  19 55  3E 44 41 AC 00 00 3F 00",
     Kind::Malformed, 1, "malformed answer: octets after the property value"},
    {"BvlcLengthDisagrees",
     "81 0A 00 18  01 00  30 01 0C  0C 00 2D C8 2F  19 55  3E 44 41 AC 00 00 3F",
     Kind::Malformed, kNoInvokeId, "malformed answer: BVLC length 24 but 23 octets arrived"},
    {"NotBvlc", "82 0A 00 09  01 00  60 05 09", Kind::Malformed, kNoInvokeId,
     "malformed answer: not a BACnet/IP BVLC"},
    {"NpduVersion2", "81 0A 00 09  02 00  60 05 09", Kind::Malformed, kNoInvokeId,
     "malformed answer: NPDU version is not 1"},
    {"ComplexAckOfAnotherService", "81 0A 00 09  01 00  30 01 0E", Kind::Malformed, 1,
     "malformed answer: Complex-ACK for service 14"},
    {"SimpleAck", "81 0A 00 09  01 00  20 01 0C", Kind::Malformed, 1,
     "malformed answer: Simple-ACK to a ReadProperty"},
    {"ErrorWithoutCode", "81 0A 00 0B  01 00  50 01 0C  91 01", Kind::Malformed, 1,
     "malformed answer: Error PDU without error class and code"},
    {"OwnRequest", "81 0A 00 11  01 04  00 05 01 0C  0C 00 2D C8 2F  19 55", Kind::NotAnswer,
     kNoInvokeId, ""},
    {"UnconfirmedWhoIs", "81 0B 00 08  01 00  10 08", Kind::NotAnswer, kNoInvokeId, ""},
    {"NetworkLayerMessage", "81 0A 00 07  01 80 00", Kind::NotAnswer, kNoInvokeId, ""},
    {"BvlcResult", "81 00 00 06  00 00", Kind::NotAnswer, kNoInvokeId, ""},
};

// The truncation test passes an empty vector as well, so the decoder must cope with size 0 and a
// pointer it may not read.
Answer decode(const Bytes& frame)
{
    return decodeReadPropertyAnswer(frame.data(), frame.size());
}

// The cases run as Codec/AnswerDecoding, while the plain TEST further down runs as AnswerDecoding,
// so the filter "AnswerDecoding.*" picks the truncation test alone.
class AnswerDecoding : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(AnswerDecoding, GivesTheKindAndDetails)
{
    const AnswerCase& c = GetParam();
    const Answer answer = decode(hex(c.frame));
    EXPECT_EQ(c.kind, answer.kind);
    // An absent id is part of the expectation and not just unchecked. In the other branch ASSERT
    // leaves the test before an empty optional is dereferenced.
    if (c.invokeId == kNoInvokeId) {
        EXPECT_FALSE(answer.invokeId.has_value());
    } else {
        ASSERT_TRUE(answer.invokeId.has_value());
        EXPECT_EQ(c.invokeId, *answer.invokeId);
    }
    // Checked for every kind, so a Value or NotAnswer must also come with no failure text.
    EXPECT_EQ(c.text, answer.text);
    // A NonReal answer must still say which point it is about, although its value cannot be used.
    if (c.kind == Kind::Value || c.kind == Kind::NonReal) {
        EXPECT_EQ(c.about, answer.about);
    }
    // Exact comparison works because 21.5, -1.25 and 10 have exact binary forms; a row with 0.1
    // would need the same float literal as its octets encode.
    if (c.kind == Kind::Value) {
        EXPECT_EQ(c.value, answer.value);
    }
}

INSTANTIATE_TEST_SUITE_P(Codec, AnswerDecoding, ::testing::ValuesIn(kAnswers),
                         [](const auto& info) { return std::string(info.param.name); });

// Every answer that decodes to something, cut at every length, both as it
// arrives (BVLC length then disagrees) and with the BVLC length matching the
// cut (so the cut reaches the NPDU and APDU decoders): always Malformed.
TEST(AnswerDecoding, EveryTruncationIsMalformed)
{
    for (const AnswerCase& c : kAnswers) {
        // What remains are the Value, NonReal, Error, Reject and Abort rows, for which each cut
        // has to change the outcome to Malformed.
        if (c.kind == Kind::Malformed || c.kind == Kind::NotAnswer || c.kind == Kind::Segmented)
            continue;
        const Bytes whole = hex(c.frame);
        // Stops one short of the full size, since the whole frame is no truncation: the 9 octets
        // of Reject give cuts of 0 to 8, each tried in both forms.
        for (std::size_t length = 0; length < whole.size(); ++length) {
            const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
            EXPECT_EQ(Kind::Malformed, decode(cut).kind) << c.name << " cut to " << length;
            EXPECT_EQ(Kind::Malformed, decode(withBvlcLength(cut)).kind)
                << c.name << " cut to " << length << " with matching BVLC length";
        }
    }
}

// One datagram as the device receives it. read counts only for ReadProperty and rejectReason only
// for BadParameters; an Ignore row is judged by its status alone, so its zeros say nothing.
struct RequestCase {
    const char* name;
    const char* frame;
    IncomingRequest::Status status;
    std::uint8_t invokeId;
    ReadPropertyRequest read;
    std::uint8_t rejectReason;
};

using Status = IncomingRequest::Status;

// The first row must stay a complete ReadProperty, because the truncation test takes it by index.
// Segmented and UnsupportedService rows keep the invoke id, which an answer to them has to repeat.
// Reason 5 goes with an absent property; reason 4 goes with a tag that does not belong there, such
// as C4 in place of 0C, or 39 01 after the index.
const RequestCase kRequests[] = {
    {"ReadProperty", "81 0A 00 11  01 04  00 05 01 0C  0C 00 2D C8 2F  19 55",
     Status::ReadProperty, 1, kAi367, 0},
    {"ReadPropertyWithIndex", "81 0A 00 13  01 04  00 05 FE 0C  0C 00 2D C8 32  19 55  29 03",
     Status::ReadProperty, 0xFE, {{0, 3000370}, 85, 3}, 0},
    {"Segmented", "81 0A 00 13  01 04  08 05 01 00 04 0C  0C 00 2D C8 2F  19 55",
     Status::Segmented, 1, {}, 0},
    {"ReadPropertyMultiple", "81 0A 00 11  01 04  00 05 02 0E  0C 00 2D C8 2F  19 55",
     Status::UnsupportedService, 2, {}, 0},
    {"PropertyMissing", "81 0A 00 0F  01 04  00 05 03 0C  0C 00 2D C8 2F",
     Status::BadParameters, 3, {}, 5},
    {"ObjectIdApplicationTagged", "81 0A 00 11  01 04  00 05 04 0C  C4 00 2D C8 2F  19 55",
     Status::BadParameters, 4, {}, 4},
    {"ParameterAfterTheIndex",
     "81 0A 00 15  01 04  00 05 05 0C  0C 00 2D C8 2F  19 55  29 03  39 01",
     Status::BadParameters, 5, {}, 4},
    {"ComplexAck", "81 0A 00 17  01 00  30 01 0C  0C 00 2D C8 2F  19 55  3E 44 41 AC 00 00 3F",
     Status::Ignore, 0, {}, 0},
    {"UnconfirmedWhoIs", "81 0B 00 08  01 00  10 08", Status::Ignore, 0, {}, 0},
    {"BvlcLengthDisagrees", "81 0A 00 12  01 04  00 05 01 0C  0C 00 2D C8 2F  19 55",
     Status::Ignore, 0, {}, 0},
};

// The device-side twin of decode(); it too gets the empty datagram from the truncation test.
IncomingRequest decodeIncoming(const Bytes& frame)
{
    return decodeRequest(frame.data(), frame.size());
}

// Here too the cases run under the Codec/ prefix and the plain TEST below does not.
class RequestDecoding : public ::testing::TestWithParam<RequestCase> {};

TEST_P(RequestDecoding, GivesWhatTheDeviceAnswers)
{
    const RequestCase& c = GetParam();
    const IncomingRequest request = decodeIncoming(hex(c.frame));
    EXPECT_EQ(c.status, request.status);
    // Nothing is sent back for an ignored datagram, so its other fields are left unchecked; the
    // decoder may not even have reached an invoke id.
    if (c.status == Status::Ignore) return;
    EXPECT_EQ(c.invokeId, request.invokeId);
    // Compares object, property and array index together, so an index that was lost or made up
    // fails here.
    if (c.status == Status::ReadProperty) {
        EXPECT_EQ(c.read, request.read);
    }
    // The reason is what the device would put in its Reject, so it is tested apart from the
    // status.
    if (c.status == Status::BadParameters) {
        EXPECT_EQ(c.rejectReason, request.rejectReason);
    }
}

INSTANTIATE_TEST_SUITE_P(Codec, RequestDecoding, ::testing::ValuesIn(kRequests),
                         [](const auto& info) { return std::string(info.param.name); });

// Asks for less than the answer test does, because a cut request may rightly end in different
// ways. Cut to 15 octets with a matching length, the first row loses "19 55" and has the shape of
// PropertyMissing, which is BadParameters, while a cut with the wrong BVLC length is like
// BvlcLengthDisagrees, which is Ignore.
TEST(RequestDecoding, NoTruncationIsTakenForAReadProperty)
{
    const Bytes whole = hex(kRequests[0].frame);
    for (std::size_t length = 0; length < whole.size(); ++length) {
        const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
        EXPECT_NE(Status::ReadProperty, decodeIncoming(cut).status) << "cut to " << length;
        EXPECT_NE(Status::ReadProperty, decodeIncoming(withBvlcLength(cut)).status)
            << "cut to " << length << " with matching BVLC length";
    }
}

}  // namespace
