// ReadProperty answers whose value is not a REAL: the object-name and units
// that commissioning reads.

#include <gtest/gtest.h>

#include "Hex.h"
#include "bacnet/property_answer.h"
#include "bacnet/server_codec.h"

using namespace bacnet;
using bacnettest::hex;
using bacnettest::hexText;

namespace {

// As an object identifier this is 02 2D C6 C0: type 8 shifted left by 22 bits, plus 3000000 (2D C6
// C0). The property, 77, is the 4D after the tag 19 in the frames below.
const ReadPropertyRequest kDeviceName{{kObjectDevice, 3000000}, kPropertyObjectName};

TEST(PropertyAnswer, CharacterStringIsEncodedWithItsLengthAndCharacterSet)
{
    // "ktosim": 7 octets with the character set, so the extended length 75 07.
    EXPECT_EQ(hexText(hex("81 0A 00 1B  01 00  30 04 0C  0C 02 2D C6 C0  19 4D  3E"
                          "75 07 00 6B 74 6F 73 69 6D  3F")),
              hexText(encodeReadPropertyAck(4, kDeviceName, ApplicationValue::ofText("ktosim"))));
    // Up to three characters fit the tag octet: "AB" is 73 00 41 42.
    EXPECT_EQ(hexText(hex("81 0A 00 16  01 00  30 04 0C  0C 02 2D C6 C0  19 4D  3E"
                          "73 00 41 42  3F")),
              hexText(encodeReadPropertyAck(4, kDeviceName, ApplicationValue::ofText("AB"))));
}

TEST(PropertyAnswer, DecodesTextEnumeratedAndRealValues)
{
    // With the character set octet the content is 301 octets, over the 253 that a one-octet
    // extended length can hold, so the length is written as FE 01 2D.
    const std::string longName(300, 'n');
    const struct {
        const char* name;
        ApplicationValue value;
    } cases[] = {
        {"short text", ApplicationValue::ofText("AB")},
        {"empty text", ApplicationValue::ofText("")},
        {"text of two-octet length", ApplicationValue::ofText(longName)},
        {"units", ApplicationValue::ofEnumerated(62)},
        {"unsigned", ApplicationValue::ofUnsigned(70000)},
        {"real", ApplicationValue::ofReal(-4.25f)},
    };
    for (const auto& c : cases) {
        const Bytes frame = encodeReadPropertyAck(9, kDeviceName, c.value);
        // The encoder feeds the decoder here, so an error made alike in both would pass; the
        // hand-written frames of the test above pin the encoding itself.
        const PropertyAnswer answer = decodePropertyAnswer(frame.data(), frame.size());
        ASSERT_EQ(Answer::Kind::Value, answer.kind) << c.name << ": " << answer.problem;
        // The fallback 0 differs from the 9 sent, so an answer without an invoke ID fails too.
        EXPECT_EQ(9, answer.invokeId.value_or(0)) << c.name;
        EXPECT_EQ(c.value.type, answer.type) << c.name;
        EXPECT_EQ(c.value.text, answer.text) << c.name;
        // Text, number and real are compared in each row, so a field the value does not use must
        // keep the same default on both sides.
        EXPECT_EQ(c.value.number, answer.number) << c.name;
        EXPECT_EQ(c.value.real, answer.real) << c.name;
    }
}

TEST(PropertyAnswer, ErrorsAndOtherValueTypesAreNoValue)
{
    // Error class 1 is object and code 31 is unknown-object, which the decoder turns into the
    // words expected below.
    const Bytes error = encodeErrorPdu(3, kServiceReadProperty, 1, 31);
    const PropertyAnswer unknown = decodePropertyAnswer(error.data(), error.size());
    EXPECT_EQ(Answer::Kind::Error, unknown.kind);
    EXPECT_EQ("error: object/unknown-object", unknown.problem);

    // A well-formed answer of a type the decoder does not take is reported as NonReal, apart from
    // an Error sent by the device.
    const Bytes boolean = encodeReadPropertyAck(3, kDeviceName, ApplicationValue::ofBoolean(true));
    EXPECT_EQ(Answer::Kind::NonReal, decodePropertyAnswer(boolean.data(), boolean.size()).kind);

    // Character set 4 (UCS-2) is not read as text.
    const Bytes ucs2 = hex("81 0A 00 16  01 00  30 04 0C  0C 02 2D C6 C0  19 4D  3E"
                           "73 04 00 41  3F");
    EXPECT_EQ(Answer::Kind::NonReal, decodePropertyAnswer(ucs2.data(), ucs2.size()).kind);
}

}  // namespace
