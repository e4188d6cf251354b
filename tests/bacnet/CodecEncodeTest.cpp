// Encoded datagrams against byte vectors worked out by hand from the BACnet
// encoding rules: BVLC 81 0A length, NPDU 01 with control, then the APDU.

#include <gtest/gtest.h>

#include "Hex.h"
#include "bacnet/client_codec.h"
#include "bacnet/server_codec.h"

using namespace bacnet;
using bacnettest::hex;
using bacnettest::hexText;

namespace {

struct RequestCase {
    const char* name;
    std::uint8_t invokeId;
    ReadPropertyRequest request;
    const char* expected;
};

const RequestCase kRequests[] = {
    // Object id (0 << 22) | 3000367 = 00 2D C8 2F; property 85 = 55; no array index.
    {"AnalogInputPresentValue", 1, {{0, 3000367}, 85, kArrayAll},
     "81 0A 00 11  01 04  00 05 01 0C  0C 00 2D C8 2F  19 55"},
    {"WithArrayIndex", 0xFE, {{0, 3000370}, 85, 3},
     "81 0A 00 13  01 04  00 05 FE 0C  0C 00 2D C8 32  19 55  29 03"},
    // Index 0 asks for an array's length: it is sent, only 0xFFFFFFFF is left out.
    {"ArrayIndexZeroIsSent", 0x2A, {{8, 0x3FFFFF}, 75, 0},
     "81 0A 00 13  01 04  00 05 2A 0C  0C 02 3F FF FF  19 4B  29 00"},
    // (2 << 22) | 1 = 00 80 00 01; two-octet property 1000 = 03 E8 and index 256 = 01 00.
    {"MultiOctetPropertyAndIndex", 7, {{2, 1}, 1000, 256},
     "81 0A 00 15  01 04  00 05 07 0C  0C 00 80 00 01  1A 03 E8  2A 01 00"},
};

class RequestEncoding : public ::testing::TestWithParam<RequestCase> {};

TEST_P(RequestEncoding, MatchesTheHandEncodedFrame)
{
    const RequestCase& c = GetParam();
    EXPECT_EQ(hexText(hex(c.expected)), hexText(encodeReadPropertyRequest(c.invokeId, c.request)));
}

INSTANTIATE_TEST_SUITE_P(Codec, RequestEncoding, ::testing::ValuesIn(kRequests),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RequestEncoding, ObjectIdentifierOutOfRangeIsRefused)
{
    EXPECT_THROW(encodeReadPropertyRequest(1, {{0, 0x400000}, 85, kArrayAll}),
                 std::invalid_argument);
    EXPECT_THROW(encodeReadPropertyRequest(1, {{1024, 1}, 85, kArrayAll}), std::invalid_argument);
}

struct AnswerCase {
    const char* name;
    Bytes frame;
    const char* expected;
};

const ReadPropertyRequest kPoint{{0, 3000367}, 85, kArrayAll};

const AnswerCase kAnswers[] = {
    // 21.5 = 0x41AC0000 inside opening tag 3E and closing tag 3F.
    {"AckReal", encodeReadPropertyAck(1, kPoint, ApplicationValue::ofReal(21.5f)),
     "81 0A 00 17  01 00  30 01 0C  0C 00 2D C8 2F  19 55  3E 44 41 AC 00 00 3F"},
    {"AckNegativeRealWithIndex",
     encodeReadPropertyAck(9, {{0, 3000367}, 85, 2}, ApplicationValue::ofReal(-1.25f)),
     "81 0A 00 19  01 00  30 09 0C  0C 00 2D C8 2F  19 55  29 02  3E 44 BF A0 00 00 3F"},
    {"AckUnsigned", encodeReadPropertyAck(2, kPoint, ApplicationValue::ofUnsigned(300)),
     "81 0A 00 15  01 00  30 02 0C  0C 00 2D C8 2F  19 55  3E 22 01 2C 3F"},
    // An application Boolean holds its value in the tag's length field.
    {"AckBoolean", encodeReadPropertyAck(3, kPoint, ApplicationValue::ofBoolean(true)),
     "81 0A 00 13  01 00  30 03 0C  0C 00 2D C8 2F  19 55  3E 11 3F"},
    {"AckEnumerated", encodeReadPropertyAck(4, kPoint, ApplicationValue::ofEnumerated(1)),
     "81 0A 00 14  01 00  30 04 0C  0C 00 2D C8 2F  19 55  3E 91 01 3F"},
    {"AckNull", encodeReadPropertyAck(5, kPoint, ApplicationValue::ofNull()),
     "81 0A 00 13  01 00  30 05 0C  0C 00 2D C8 2F  19 55  3E 00 3F"},
    // Error class object (1), code unknown-object (31), both application Enumerated.
    {"ErrorUnknownObject", encodeErrorPdu(1, 12, 1, 31),
     "81 0A 00 0D  01 00  50 01 0C  91 01  91 1F"},
    {"ErrorUnknownProperty", encodeErrorPdu(6, 12, 2, 32),
     "81 0A 00 0D  01 00  50 06 0C  91 02  91 20"},
    {"RejectUnrecognizedService", encodeReject(5, 9), "81 0A 00 09  01 00  60 05 09"},
    // The server bit is set in an Abort that a device sends.
    {"AbortFromServer", encodeAbort(5, 4), "81 0A 00 09  01 00  71 05 04"},
};

class AnswerEncoding : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(AnswerEncoding, MatchesTheHandEncodedFrame)
{
    EXPECT_EQ(hexText(hex(GetParam().expected)), hexText(GetParam().frame));
}

INSTANTIATE_TEST_SUITE_P(Codec, AnswerEncoding, ::testing::ValuesIn(kAnswers),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
