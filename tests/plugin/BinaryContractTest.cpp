/*
 * Pins the binary interface between the plug-in and the process that loads it, from two sides. The
 * layout and slot tests examine the headers as compiled into this test, while the library and
 * export tests run readelf on the file at PLUGIN_PATH and parse its text. RunCommand feeds both
 * readelf tests, and DynamicSymbols turns the symbol table into records for the last one. The
 * tests share no state, so their order does not matter.
 */
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/hzqr_tvkprobe3.h"

namespace {

// Slot of a virtual member function in its table, from the Itanium C++ ABI's
// representation of a pointer to member (the ARM variant keeps the virtual
// flag in the adjustment word instead of the pointer word).
template <typename F>
std::ptrdiff_t SlotOf(F pointer)
{
    // The first word holds the function's address or table offset, the second the adjustment of
    // this. A compiler with a pointer of another size stops here instead of yielding wrong slots.
    static_assert(sizeof(F) == 2 * sizeof(std::ptrdiff_t), "Itanium pointer to member");
    std::ptrdiff_t words[2];
    std::memcpy(words, &pointer, sizeof words);
#if defined(__arm__) || defined(__aarch64__)
    // On ARM the low bit of the second word marks a virtual function, and the first word is the
    // plain byte offset: with 8-byte pointers, 24 gives slot 3. A function that is not virtual
    // gives -1, which no expected slot equals.
    if ((words[1] & 1) == 0) return -1;
    return words[0] / static_cast<std::ptrdiff_t>(sizeof(void*));
#else
    // Here the first word is 1 plus the byte offset: with 8-byte pointers, 25 gives (25 - 1) / 8 =
    // slot 3. Function addresses are even, so the low bit tells the two cases apart.
    if ((words[0] & 1) == 0) return -1;
    return (words[0] - 1) / static_cast<std::ptrdiff_t>(sizeof(void*));
#endif
}

std::string RunCommand(const std::string& command)
{
    std::string out;
    // The command's exit status is not passed on. A failed command shows only as missing output,
    // which is why the tests assert that they parsed something before they judge it.
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    pclose(pipe);
    return out;
}

// One row of the table. defined is false for a symbol that the plug-in expects another module to
// supply.
struct DynamicSymbol {
    std::string type;
    bool defined;
    std::string name;
};

// The dynamic symbol table of the built plug-in, as readelf prints it.
std::vector<DynamicSymbol> DynamicSymbols()
{
    std::vector<DynamicSymbol> symbols;
    std::istringstream lines(RunCommand("readelf --dyn-syms -W " PLUGIN_PATH));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string num, value, size, type, bind, vis, ndx, name;
        // A row needs all eight fields, so blank lines, the table's title and entries without a
        // name drop out here.
        if (!(fields >> num >> value >> size >> type >> bind >> vis >> ndx >> name)) continue;
        if (num.empty() || num.back() != ':') continue;
        symbols.push_back({type, ndx != "UND", name.substr(0, name.find('@'))});
    }
    return symbols;
}

}  // namespace

TEST(BinaryContract, RecordLayout)
{
    // The id takes 4 octets, the four floats 16 and the time 7, which makes 27 without padding.
    // Natural alignment to 4 would round the size up to 28 and break records exchanged as raw
    // octets.
    EXPECT_EQ(27u, sizeof(hzqr_tvkprobe3_Data_t));
    EXPECT_EQ(0u, offsetof(hzqr_tvkprobe3_Data_t, data_id));
    EXPECT_EQ(4u, offsetof(hzqr_tvkprobe3_Data_t, point_values));
    EXPECT_EQ(20u, offsetof(hzqr_tvkprobe3_Data_t, collect_time));
    EXPECT_EQ(7u, sizeof(ttime));
}

TEST(BinaryContract, RecordFieldsAreLittleEndianAtTheirOffsets)
{
    hzqr_tvkprobe3_Data_t record{};
    record.data_id = 0x01020304u;
    // Element 3 starts at 4 + 3 * 4 = 16. 1.0f is 0x3F800000, so its octets lie in memory as 00 00
    // 80 3F.
    record.point_values[3] = 1.0f;
    const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
    EXPECT_EQ((std::vector<unsigned char>{4, 3, 2, 1}), std::vector<unsigned char>(bytes, bytes + 4));
    EXPECT_EQ((std::vector<unsigned char>{0x00, 0x00, 0x80, 0x3F}),
              std::vector<unsigned char>(bytes + 16, bytes + 20));
}

TEST(BinaryContract, OrderOfVirtualOperations)
{
    using D = hzqr_tvkprobe3;
    using Generic = UniDataDevice<hzqr_tvkprobe3_Data_t, KtoBacNetDevice, 5156>;
    // Each pair holds the expected slot and the one the headers give. Callers compiled earlier
    // reach a virtual function by its index, so inserting or moving a declaration would send their
    // calls to a different function. The casts choose one overload, as the address of an
    // overloaded member is ambiguous without a target type.
    const std::pair<std::ptrdiff_t, std::ptrdiff_t> slots[] = {
        {0, SlotOf(&VDeviceInterface::Get_Value)},
        {1, SlotOf(static_cast<int (VDeviceInterface::*)(const std::string&)>(&VDeviceInterface::LoadFromCache))},
        {2, SlotOf(static_cast<int (VDeviceInterface::*)(const unsigned char*, int)>(&VDeviceInterface::LoadFromCache))},
        {3, SlotOf(&VDeviceInterface::DataId)},
        {4, SlotOf(&VDeviceInterface::DeviceType)},
        {5, SlotOf(&VDeviceInterface::DeviceIoControl)},
        {6, SlotOf(&VDeviceInterface::RoundDone)},
        {7, SlotOf(&VDeviceInterface::UseControllerDb)},
        // slots 8 and 9: the complete and the deleting destructor
        {10, SlotOf(&KtoVDevice::Reset)},
        {11, SlotOf(&KtoVDevice::InitV)},
        {12, SlotOf(&KtoVDevice::Init)},
        {13, SlotOf(&KtoVDevice::InitSetting)},
        {14, SlotOf(&KtoVDevice::IsSupportDevice)},
        {15, SlotOf(&KtoVDevice::GetChildVDevice)},
        {16, SlotOf(&KtoVDevice::GetAllChildVDevices)},
        {17, SlotOf(&KtoVDevice::SendSP)},
        {18, SlotOf(&KtoVDevice::SendDelayData)},
        {19, SlotOf(&KtoVDevice::SendDoData)},
        {20, SlotOf(&KtoVDevice::ReadDi)},
        {21, SlotOf(&KtoVDevice::ReadAi)},
        {22, SlotOf(&KtoVDevice::Get_SP_Value)},
        {23, SlotOf(&KtoSocketDevice::process)},
        {24, SlotOf(&KtoSocketDevice::process_data)},
        {25, SlotOf(&KtoSocketDevice::OnConnected)},
        {26, SlotOf(&KtoSocketDevice::RefreshStatus)},
        {27, SlotOf(&KtoSocketDevice::StartSocket)},
        {28, SlotOf(&KtoSocketDevice::CloseSocket)},
        {29, SlotOf(static_cast<int (KtoSocketDevice::*)(const unsigned char*, unsigned int)>(&KtoSocketDevice::SendSocketData))},
        {30, SlotOf(static_cast<int (KtoSocketDevice::*)(int, const unsigned char*, unsigned int)>(&KtoSocketDevice::SendSocketData))},
        {31, SlotOf(static_cast<int (KtoSocketDevice::*)(const std::vector<boost::asio::const_buffer>&)>(&KtoSocketDevice::SendSocketData))},
        {32, SlotOf(static_cast<int (KtoSocketDevice::*)(int, const std::vector<boost::asio::const_buffer>&)>(&KtoSocketDevice::SendSocketData))},
        {33, SlotOf(&Generic::RunCheckThreshold)},
        {34, SlotOf(&Generic::GenJsonData)},
        // the model's overrides sit in the slots they replace
        {2, SlotOf(static_cast<int (Generic::*)(const unsigned char*, int)>(&Generic::LoadFromCache))},
        {6, SlotOf(&Generic::RoundDone)},
        {13, SlotOf(&D::InitSetting)},
        {24, SlotOf(&D::process_data)},
        {26, SlotOf(&D::RefreshStatus)},
        {33, SlotOf(&D::RunCheckThreshold)},
    };
    // The message gives the position in the list, not the slot. The two differ after the
    // destructor, whose address cannot be taken: entry 8 is slot 10.
    for (std::size_t i = 0; i < sizeof slots / sizeof slots[0]; ++i)
        EXPECT_EQ(slots[i].first, slots[i].second) << "entry " << i;
}

TEST(BinaryContract, NeedsOnlyTheSystemRunTimeLibraries)
{
    // This set is an upper bound: a library in it may be absent, but one outside it fails the
    // test, because a target system might not have it.
    std::set<std::string> allowed = {"libc.so.6", "libstdc++.so.6", "libgcc_s.so.1", "libm.so.6"};
#ifdef KTO_SANITIZED
    for (const char* runtime : {"libasan.so.8", "libubsan.so.1", "libtsan.so.2"}) allowed.insert(runtime);
#endif
    std::istringstream lines(RunCommand("readelf -d -W " PLUGIN_PATH));
    std::vector<std::string> needed;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("(NEEDED)") == std::string::npos) continue;
        // A line ends like "Shared library: [libc.so.6]", and the text between the brackets is the
        // name.
        const auto open = line.find('['), close = line.find(']');
        needed.push_back(line.substr(open + 1, close - open - 1));
    }
    // With no names the loop below would pass without checking anything. The search for libc.so.6
    // at the end also shows that names were cut out correctly.
    ASSERT_FALSE(needed.empty());
    for (const auto& library : needed) EXPECT_TRUE(allowed.count(library)) << library;
    EXPECT_TRUE(std::find(needed.begin(), needed.end(), "libc.so.6") != needed.end());
}

TEST(BinaryContract, ExportsOnlyGetProvidersUnderAPlainNameAndLeavesHostAndJsonUndefined)
{
    const auto symbols = DynamicSymbols();
    ASSERT_FALSE(symbols.empty());
    // C++ names start with _Z under the Itanium ABI, so the functions left over have C linkage and
    // can be looked up by their bare name. rfind with position 0 tests only the start of the name.
    std::vector<std::string> plainFunctions;
    for (const auto& symbol : symbols)
        if (symbol.defined && symbol.type == "FUNC" && symbol.name.rfind("_Z", 0) != 0)
            plainFunctions.push_back(symbol.name);
    // Comparing the whole list makes a second plain export fail as well as a missing
    // get_providers.
    EXPECT_EQ(std::vector<std::string>{"get_providers"}, plainFunctions);

    // Operations that live in the loading process: the host's services and
    // JsonCpp's library functions.
    for (const char* prefix : {"_ZNK4Json5Value8asString", "_ZNK4Json5ValueixEPKc",
                               "_ZN10KtoVDevice6SendSP", "_ZN15KtoBacNetDevice7Receive",
                               "_ZTI15KtoBacNetDevice"}) {
        // The prefixes stop before the parameter types, so several symbols can match one and the
        // flags gather over all of them. Both flags are needed: a plug-in that never refers to the
        // operation would pass the check on defined alone.
        bool used = false, defined = false;
        for (const auto& symbol : symbols) {
            if (symbol.name.rfind(prefix, 0) != 0) continue;
            (symbol.defined ? defined : used) = true;
        }
        EXPECT_TRUE(used) << prefix;
        EXPECT_FALSE(defined) << prefix;
    }
}
