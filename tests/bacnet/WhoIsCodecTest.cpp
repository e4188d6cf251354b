// Who-Is and I-Am datagrams against byte vectors worked out by hand: BVLC
// 81 0B (broadcast) or 81 0A (unicast) and length, NPDU 01 00 (a broadcast:
// 01 20 FF FF 00 FF, to every network with hop count 255; distributed by a
// BBMD: BVLC 81 09), then the unconfirmed-request APDU 10 with service 08
// (Who-Is) or 00 (I-Am).

#include <gtest/gtest.h>

#include "Hex.h"
#include "bacnet/who_is.h"

using namespace bacnet;
using bacnettest::hex;
using bacnettest::hexText;
using bacnettest::withBvlcLength;

namespace {

struct WhoIsCase {
    // Becomes part of the test's name, so it must be unique in its table and made of letters and
    // digits.
    const char* name;
    WhoIs request;
    // Chooses the frame that encodeWhoIs builds; decoding is not asked to give it back.
    bool broadcast;
    const char* frame;
};

// The BVLC length counts the whole frame: 0C is four octets of BVLC, six of NPDU and two of APDU.
// A limit takes as few octets as hold it, and the low three bits of its tag say how many: 09 00
// for a low limit of 0, 1B 3F FF FF for a high limit of 4194303.
const WhoIsCase kWhoIs[] = {
    {"EveryDeviceBroadcast", {}, true, "81 0B 00 0C  01 20 FF FF 00 FF  10 08"},
    {"EveryDeviceUnicast", {}, false, "81 0A 00 08  01 00  10 08"},
    // 0 in one octet; 4194303 = 3F FF FF in three.
    {"WholeInstanceRange", {InstanceRange{0, kMaxInstance}}, true,
     "81 0B 00 12  01 20 FF FF 00 FF  10 08  09 00  1B 3F FF FF"},
    // 3000000 = 2D C6 C0.
    {"OneInstance", {InstanceRange{3000000, 3000000}}, false,
     "81 0A 00 10  01 00  10 08  0B 2D C6 C0  1B 2D C6 C0"},
    {"TopInstanceOnly", {InstanceRange{kMaxInstance, kMaxInstance}}, true,
     "81 0B 00 14  01 20 FF FF 00 FF  10 08  0B 3F FF FF  1B 3F FF FF"},
};

class WhoIsVectors : public ::testing::TestWithParam<WhoIsCase> {};

TEST_P(WhoIsVectors, EncodeGivesTheFrameAndDecodeGivesTheRequestBack)
{
    const WhoIsCase& c = GetParam();
    EXPECT_EQ(hexText(hex(c.frame)), hexText(encodeWhoIs(c.request, c.broadcast)));
    // Decodes the frame written by hand and not the encoder's output, so a mistake made alike in
    // both directions cannot cancel out.
    const Bytes frame = hex(c.frame);
    const auto decoded = decodeWhoIs(frame.data(), frame.size());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(c.request.range, decoded->range);
}

INSTANTIATE_TEST_SUITE_P(Codec, WhoIsVectors, ::testing::ValuesIn(kWhoIs),
                         [](const auto& info) { return std::string(info.param.name); });

struct IAmCase {
    const char* name;
    IAm answer;
    const char* frame;
};

// Numbers take the fewest octets that hold them, which changes the frame's length: vendor 0 is 21
// 00, while 65535 is 22 FF FF and makes its frame 21 octets (15) instead of 20 (14). A max APDU of
// 50 fits in one octet, 21 32, where 480 needs two, 22 01 E0.
const IAmCase kIAm[] = {
    // Device 3000000: (8 << 22) | 3000000 = 02 2D C6 C0; max APDU 1476 = 05 C4;
    // segmentation 3 (none); vendor 0.
    {"SimulatorDefaults", {3000000, 1476, 3, 0},
     "81 0A 00 14  01 00  10 00  C4 02 2D C6 C0  22 05 C4  91 03  21 00"},
    {"InstanceAndVendorAtTheirLimits", {kMaxInstance, 480, 0, 0xFFFF},
     "81 0A 00 15  01 00  10 00  C4 02 3F FF FF  22 01 E0  91 00  22 FF FF"},
    {"InstanceZero", {0, 50, 1, 260},
     "81 0A 00 14  01 00  10 00  C4 02 00 00 00  21 32  91 01  22 01 04"},
};

class IAmVectors : public ::testing::TestWithParam<IAmCase> {};

TEST_P(IAmVectors, EncodeGivesTheFrameAndDecodeGivesTheAnswerBack)
{
    const IAmCase& c = GetParam();
    EXPECT_EQ(hexText(hex(c.frame)), hexText(encodeIAm(c.answer)));
    const Bytes frame = hex(c.frame);
    const auto decoded = decodeIAm(frame.data(), frame.size());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(c.answer, *decoded);
}

INSTANTIATE_TEST_SUITE_P(Codec, IAmVectors, ::testing::ValuesIn(kIAm),
                         [](const auto& info) { return std::string(info.param.name); });

// The encoders throw where the decoders return nothing. An instance has 22 bits, so 4194304 is the
// first that does not fit; a vendor id has 16, so 65536 is refused; and a low limit of 10 may not
// stand above a high limit of 9.
TEST(WhoIsCodec, OutOfRangeLimitsAreRefusedWhenEncoding)
{
    EXPECT_THROW(encodeWhoIs({InstanceRange{0, kMaxInstance + 1}}, true), std::invalid_argument);
    EXPECT_THROW(encodeWhoIs({InstanceRange{kMaxInstance + 1, kMaxInstance + 1}}, true),
                 std::invalid_argument);
    EXPECT_THROW(encodeWhoIs({InstanceRange{10, 9}}, true), std::invalid_argument);
    EXPECT_THROW(encodeIAm({kMaxInstance + 1, 1476, 3, 0}), std::invalid_argument);
    EXPECT_THROW(encodeIAm({1, 1476, 3, 0x10000}), std::invalid_argument);
}

TEST(WhoIsCodec, DatagramsThatAreNotWellFormedDecodeToNothing)
{
    // Some defects sit in the value and not in the layout: the limit 40 00 00 fits its three
    // octets yet needs 23 bits, and C4 00 is a well-formed identifier of the wrong object type.
    const struct {
        const char* name;
        const char* frame;
        bool whoIs;  // decoded as Who-Is, else as I-Am
    } cases[] = {
        {"Who-Is with a low limit only", "81 0B 00 0A  01 00  10 08  09 00", true},
        {"Who-Is limit 4194304", "81 0B 00 0E  01 00  10 08  09 00  1B 40 00 00", true},
        {"Who-Is with an octet after its limits", "81 0B 00 0D  01 00  10 08  09 00  19 05  00",
         true},
        {"Who-Is limits in the wrong order of tags", "81 0B 00 0C  01 00  10 08  19 05  09 00",
         true},
        {"confirmed request, not Who-Is", "81 0A 00 08  01 04  00 05 01 08", true},
        {"I-Am asked as Who-Is", "81 0A 00 14  01 00  10 00  C4 02 2D C6 C0  22 05 C4  91 03  21 00",
         true},
        {"I-Am of an analog input, not a device",
         "81 0A 00 14  01 00  10 00  C4 00 2D C6 C0  22 05 C4  91 03  21 00", false},
        {"I-Am without vendor id", "81 0A 00 12  01 00  10 00  C4 02 2D C6 C0  22 05 C4  91 03",
         false},
        {"I-Am vendor id above 65535",
         "81 0A 00 16  01 00  10 00  C4 02 2D C6 C0  22 05 C4  91 03  23 01 00 00", false},
        {"Who-Is asked as I-Am", "81 0B 00 08  01 00  10 08", false},
        {"no APDU", "81 0B 00 06  01 00", true},
    };
    for (const auto& c : cases) {
        // Passing each frame through withBvlcLength is meant to leave the defect that the case
        // names, and not the length field, as the reason for the refusal.
        const Bytes frame = withBvlcLength(hex(c.frame));
        if (c.whoIs)
            EXPECT_FALSE(decodeWhoIs(frame.data(), frame.size())) << c.name;
        else
            EXPECT_FALSE(decodeIAm(frame.data(), frame.size())) << c.name;
    }
}

TEST(WhoIsCodec, RangeIncludesBothLimits)
{
    // The numbers just outside the range, 2999999 and 3000011, are tried beside its two limits. A
    // request without a range asks even the highest instance.
    const WhoIs request{InstanceRange{3000000, 3000010}};
    EXPECT_FALSE(request.asks(2999999));
    EXPECT_TRUE(request.asks(3000000));
    EXPECT_TRUE(request.asks(3000010));
    EXPECT_FALSE(request.asks(3000011));
    EXPECT_TRUE(WhoIs{}.asks(kMaxInstance));
}

}  // namespace
