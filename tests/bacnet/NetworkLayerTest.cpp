// The layers under the APDU against byte vectors worked out by hand: a
// device's address as text and as a datagram names it (a Forwarded-NPDU's
// origin, an NPDU's SNET/SADR), a request to a routed device with DNET/DADR,
// and the BVLC messages between a foreign device and a BBMD.

#include <gtest/gtest.h>

#include "Hex.h"
#include "bacnet/bvlc.h"
#include "bacnet/client_codec.h"
#include "bacnet/device_address.h"

using namespace bacnet;
using bacnettest::hex;
using bacnettest::hexText;

namespace {

TEST(DeviceAddress, TextFormsParseAndPrintBack)
{
    const struct {
        const char* text;
        const char* printed;  // empty: refused
        const char* problem;
    } cases[] = {
        {"127.0.0.1:47808", "127.0.0.1:47808", ""},
        {"127.0.0.1:47808/5:07", "127.0.0.1:47808/5:07", ""},
        {"127.0.0.1:47808/65534:C0A80001BAC0", "127.0.0.1:47808/65534:c0a80001bac0", ""},
        {"127.0.0.1:47808/0:07", "", "network number 0 is outside 1..65534"},
        {"127.0.0.1:47808/65535:07", "", "network number 65535 is outside 1..65534"},
        {"127.0.0.1:47808/5:7", "", "MAC \"7\" is not 1..7 octets of two hex digits each"},
        {"127.0.0.1:47808/5:0g", "", "MAC \"0g\" is not hex"},
        {"127.0.0.1:47808/5:0102030405060708", "",
         "MAC \"0102030405060708\" is not 1..7 octets of two hex digits each"},
        {"127.0.0.1:47808/5", "", "after the '/' comes NET:MAC"},
        {"127.0.0.1:47808/x:07", "", "network number \"x\" is not a number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        if (*c.printed) {
            EXPECT_EQ(c.printed, parseDeviceAddress(c.text).text());
            continue;
        }
        try {
            parseDeviceAddress(c.text);
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(std::string("address \"") + c.text + "\": " + c.problem, error.what());
        }
    }
}

// An I-Am (device 3000000) as each path delivers it, from 127.0.0.1:47809.
TEST(DeviceAddress, IsTheOriginAndSourceTheDatagramNames)
{
    const Endpoint sender{0x7F000001, 47809};
    const struct {
        const char* name;
        const char* datagram;
        const char* address;
    } cases[] = {
        {"direct", "81 0A 00 14  01 00  10 00 C4 02 2D C6 C0 22 05 C4 91 03 21 00", "127.0.0.1:47809"},
        // Forwarded-NPDU from 127.0.0.2:47808 (7F 00 00 02 BA C0).
        {"forwarded", "81 04 00 1A  7F 00 00 02 BA C0  01 00  10 00 C4 02 2D C6 C0 22 05 C4 91 03 21 00",
         "127.0.0.2:47808"},
        // SNET 5, SLEN 1, SADR 07.
        {"routed", "81 0A 00 18  01 08 00 05 01 07  10 00 C4 02 2D C6 C0 22 05 C4 91 03 21 00",
         "127.0.0.1:47809/5:07"},
        // A router's I-Am forwarded by a BBMD: the router's address, then the network.
        {"routed and forwarded",
         "81 04 00 1E  7F 00 00 02 BA C0  01 08 00 05 01 07  10 00 C4 02 2D C6 C0 22 05 C4 91 03 21 00",
         "127.0.0.2:47808/5:07"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes datagram = hex(c.datagram);
        const auto address = senderAddress(datagram.data(), datagram.size(), sender);
        ASSERT_TRUE(address);
        EXPECT_EQ(c.address, address->text());
    }
    const Bytes noOrigin = hex("81 04 00 08  7F 00 00 02");
    EXPECT_FALSE(senderAddress(noOrigin.data(), noOrigin.size(), sender));
    // An origin at port 0, which no answer could reach (found by fuzzing:
    // its text did not read back as an address).
    const Bytes portZero =
        hex("81 04 00 1A  7F 00 00 02 00 00  01 00  10 00 C4 02 2D C6 C0 22 05 C4 91 03 21 00");
    EXPECT_FALSE(senderAddress(portZero.data(), portZero.size(), sender));
}

TEST(DeviceAddress, ARoutedRequestCarriesDnetDadrAndHopCount255)
{
    const auto device = parseDeviceAddress("127.0.0.1:47808/5:07");
    const Bytes request = encodeReadPropertyRequest(
        1, {{kObjectAnalogInput, 3000367}, kPropertyPresentValue}, device.remote);
    // NPDU control 0x24: destination present, expecting a reply.
    EXPECT_EQ(hexText(hex("81 0A 00 16  01 24 00 05 01 07 FF  00 05 01 0C  0C 00 2D C8 2F  19 55")),
              hexText(request));
}

TEST(Bvlc, ForeignDeviceMessagesAndTables)
{
    EXPECT_EQ(hexText(hex("81 05 00 06 00 3C")), hexText(encodeRegisterForeignDevice(60)));
    EXPECT_EQ(hexText(hex("81 08 00 0A 7F 00 00 01 9C 40")),
              hexText(encodeDeleteFdtEntry({0x7F000001, 40000})));
    EXPECT_EQ("NAK 0x0030", bvlcResultText(bvlc::kRegisterForeignDeviceNak));

    std::string problem;
    const Bytes fdt = hex("81 07 00 0E  7F 00 00 01 9C 40  00 3C  00 5A");
    const auto fdtMessage = decodeBvlc(fdt.data(), fdt.size(), problem);
    ASSERT_TRUE(fdtMessage);
    const auto table = decodeReadFdtAck(*fdtMessage);
    ASSERT_TRUE(table);
    ASSERT_EQ(1u, table->size());
    EXPECT_EQ("127.0.0.1:40000", table->front().address.text());
    EXPECT_EQ(60, table->front().timeToLive);
    EXPECT_EQ(90, table->front().remaining);
    EXPECT_EQ(hexText(fdt), hexText(encodeReadFdtAck(*table)));

    const Bytes cut = hex("81 07 00 0D  7F 00 00 01 9C 40  00 3C  00");
    const auto cutMessage = decodeBvlc(cut.data(), cut.size(), problem);
    ASSERT_TRUE(cutMessage);
    EXPECT_FALSE(decodeReadFdtAck(*cutMessage));
}

}  // namespace
