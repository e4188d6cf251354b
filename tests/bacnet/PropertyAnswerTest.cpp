// ReadProperty answers whose value is not a REAL: the object-name, units,
// status properties and object-list entries that commissioning reads, and
// names in each BACnet character set.

#include <gtest/gtest.h>

#include "Hex.h"
#include "bacnet/character_set.h"
#include "bacnet/property_answer.h"
#include "bacnet/server_codec.h"

using namespace bacnet;
using bacnettest::hex;
using bacnettest::hexText;

namespace {

// The object behind the frames below: (8 << 22) | 3000000 = 02 2D C6 C0, with property 77 = 4D. No
// array index is given, so no 29 tag follows the property in the expected bytes.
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

// Round trip: the server codec's encoder makes the frame and decodePropertyAnswer reads it, so the
// two must agree on each value type and length form listed.
TEST(PropertyAnswer, DecodesTextEnumeratedAndRealValues)
{
    // 300 characters and the character-set octet make 301, too many for a one-octet length. The
    // tag then reads 75 FE 01 2D, where FE announces a two-octet length.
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
        const PropertyAnswer answer = decodePropertyAnswer(frame.data(), frame.size());
        ASSERT_EQ(Answer::Kind::Value, answer.kind) << c.name << ": " << answer.problem;
        // A missing invoke id becomes 0 and so fails against 9 instead of throwing.
        EXPECT_EQ(9, answer.invokeId.value_or(0)) << c.name;
        // All fields are compared for each case, including those its type does not use. A decoder
        // that left a number behind in a text answer would fail here.
        EXPECT_EQ(c.value.type, answer.type) << c.name;
        EXPECT_EQ(c.value.text, answer.text) << c.name;
        EXPECT_EQ(c.value.number, answer.number) << c.name;
        // Exact comparison works because -4.25 has an exact binary form and its bits travel
        // unchanged.
        EXPECT_EQ(c.value.real, answer.real) << c.name;
    }
}

TEST(PropertyAnswer, ErrorsAndOtherValueTypesAreNoValue)
{
    const Bytes error = encodeErrorPdu(3, kServiceReadProperty, 1, 31);
    const PropertyAnswer unknown = decodePropertyAnswer(error.data(), error.size());
    // An Error PDU gets a kind of its own, with class 1 and code 31 spelled out as names in the
    // problem.
    EXPECT_EQ(Answer::Kind::Error, unknown.kind);
    EXPECT_EQ("error: object/unknown-object", unknown.problem);

    // A Date (A4 and four octets) is no value commissioning reads.
    const Bytes date = hex("81 0A 00 17  01 00  30 04 0C  0C 02 2D C6 C0  19 4D  3E"
                           "A4 7E 01 01 01  3F");
    const PropertyAnswer dated = decodePropertyAnswer(date.data(), date.size());
    // NonReal does not mean just any type other than REAL: Enumerated, Unsigned and text answers
    // are Kind::Value above. Here it marks a well-formed value of a type this decoder does not
    // deliver, and the problem names that type.
    EXPECT_EQ(Answer::Kind::NonReal, dated.kind);
    EXPECT_EQ("value is Date", dated.problem);
}

// The status properties of a point: a Boolean, a BitString, an
// object-list entry.
TEST(PropertyAnswer, DecodesBooleanBitStringAndObjectIdentifier)
{
    // The frame is destroyed when the lambda returns, so the answer must hold its own copy of the
    // text and bits.
    const auto decoded = [](const ApplicationValue& value) {
        const Bytes frame = encodeReadPropertyAck(1, kDeviceName, value);
        return decodePropertyAnswer(frame.data(), frame.size());
    };
    const auto yes = decoded(ApplicationValue::ofBoolean(true));
    EXPECT_EQ(Answer::Kind::Value, yes.kind);
    EXPECT_EQ(AppTag::Boolean, yes.type);
    // A Boolean arrives in the number field, as 1 or 0.
    EXPECT_EQ(1u, yes.number);
    EXPECT_EQ(0u, decoded(ApplicationValue::ofBoolean(false)).number);
    // A BitString starts with an octet counting the unused bits at its end. No bits, 4 bits (4
    // unused) and 41 bits (six octets, 7 unused) cover the edges. The last also needs the extended
    // length, being 7 octets with the count.
    for (const std::vector<bool>& bits :
         {std::vector<bool>{}, {false, true, false, true}, std::vector<bool>(41, true)}) {
        const auto flags = decoded(ApplicationValue::ofBits(bits));
        EXPECT_EQ(AppTag::BitString, flags.type);
        EXPECT_EQ(bits, flags.bits);
    }
    const auto entry = decoded(ApplicationValue::ofObject({kObjectAnalogInput, 3000369}));
    EXPECT_EQ(AppTag::ObjectIdentifier, entry.type);
    EXPECT_EQ((ObjectId{kObjectAnalogInput, 3000369}), entry.object);
}

// Every character set BACnet defines, as an object-name answer: the sets
// a tool meets decoded to UTF-8, the others named in the problem.
TEST(PropertyAnswer, DecodesNamesFromEveryCharacterSetItCanAndNamesTheOthers)
{
    // The problem column selects the expectation: empty means the text must decode, anything else
    // is the exact message wanted.
    const struct {
        const char* name;
        std::uint8_t set;
        const char* octets;  // after the character-set octet
        const char* text;    // UTF-8; empty when not decoded
        const char* problem;
    } cases[] = {
        {"UTF-8", 0, "46 C3 BC 68 6C 65 72", u8"Fühler", ""},
        {"UTF-8 kept as it came, for the printing to escape", 0, "41 FF", "A\xff", ""},
        {"ISO 8859-1, plain ASCII", 5, "41 42", "AB", ""},
        {"ISO 8859-1 above 127", 5, "46 FC 68 6C 65 72 20 B0 43", u8"Fühler °C", ""},
        {"UCS-2, plain ASCII", 4, "00 41 00 42", "AB", ""},
        {"UCS-2 beyond Latin-1", 4, "00 B0 20 AC 4E 2D", u8"°€中", ""},
        {"UCS-2 surrogate as U+FFFD", 4, "D8 00", u8"\uFFFD", ""},
        {"UCS-2 of odd length", 4, "00 41 00", "", "a UCS-2 (4) text of 3 octets, not a multiple of 2"},
        {"UCS-4", 3, "00 01 F3 21", u8"\U0001F321", ""},
        {"UCS-4 above U+10FFFF as U+FFFD", 3, "00 11 00 00", u8"\uFFFD", ""},
        {"IBM/Microsoft DBCS", 1, "03 B5 41",  "",
         "text in character set IBM/Microsoft DBCS (1), which is not decoded"},
        {"JIS X 0208", 2, "30 42", "", "text in character set JIS X 0208 (2), which is not decoded"},
        {"a set BACnet does not define", 9, "41", "", "text in character set undefined (9), which is not decoded"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes octets = hex(c.octets);
        // The answer is assembled by hand because it needs character sets and broken texts that
        // ApplicationValue::ofText refuses to encode. These octets are the ComplexACK header for
        // invoke id 4, the device object, property 77 and the opening tag 3E.
        Bytes apdu = {0x30, 0x04, kServiceReadProperty, 0x0C, 0x02, 0x2D, 0xC6, 0xC0, 0x19, 0x4D, 0x3E};
        // The length includes the character-set octet, while the message for odd UCS-2 counts the
        // text alone: 4 in the tag, "3 octets" in the problem.
        const std::size_t length = octets.size() + 1;
        // The extended length form is used even for short texts that would fit the tag octet, so
        // one layout serves all cases. The longest case has length 10, well within the single
        // length octet.
        apdu.push_back(0x75);
        apdu.push_back(static_cast<std::uint8_t>(length));
        apdu.push_back(c.set);
        apdu.insert(apdu.end(), octets.begin(), octets.end());
        apdu.push_back(0x3F);
        Bytes frame = {0x81, 0x0A, 0x00, 0x00, 0x01, 0x00};
        frame.insert(frame.end(), apdu.begin(), apdu.end());
        // Only the low octet of the BVLC length is filled in, so a frame must stay under 256
        // octets. Two text octets give 6 + 17 = 23 = 17 hex.
        frame[3] = static_cast<std::uint8_t>(frame.size());
        const PropertyAnswer answer = decodePropertyAnswer(frame.data(), frame.size());
        if (*c.problem == '\0') {
            ASSERT_EQ(Answer::Kind::Value, answer.kind) << answer.problem;
            EXPECT_EQ(c.text, answer.text);
        } else {
            EXPECT_EQ(Answer::Kind::NonReal, answer.kind);
            EXPECT_EQ(c.problem, answer.problem);
        }
    }
}

// What the simulator sends: names in sets 0, 4 and 5 back to the same
// UTF-8, and a set that cannot hold the text refused.
TEST(PropertyAnswer, EncodesNamesInTheSetsTheSimulatorSends)
{
    for (const std::uint8_t set : {character_set::kUtf8, character_set::kUcs2, character_set::kIso8859_1}) {
        // The nine characters take 11 octets in UTF-8, 18 in UCS-2 and 9 in ISO 8859-1, yet must
        // come back as the same UTF-8.
        const auto frame = encodeReadPropertyAck(2, kDeviceName, ApplicationValue::ofText(u8"Fühler °C", set));
        const PropertyAnswer answer = decodePropertyAnswer(frame.data(), frame.size());
        EXPECT_EQ(u8"Fühler °C", answer.text) << characterSetName(set);
    }
    // The refusal comes from ofText itself, before a frame exists. The euro sign is U+20AC, above
    // the FF limit of ISO 8859-1. U+1F321 does not fit one 16-bit unit, a lone FF octet is not
    // valid UTF-8 to convert from, and JIS X 0208 is refused even for a plain "x".
    EXPECT_THROW(ApplicationValue::ofText(u8"€", character_set::kIso8859_1), std::invalid_argument);
    EXPECT_THROW(ApplicationValue::ofText(u8"\U0001F321", character_set::kUcs2), std::invalid_argument);
    EXPECT_THROW(ApplicationValue::ofText("\xff", character_set::kUcs2), std::invalid_argument);
    EXPECT_THROW(ApplicationValue::ofText("x", character_set::kJisX0208), std::invalid_argument);
}

}  // namespace
