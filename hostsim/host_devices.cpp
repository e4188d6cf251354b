// Definitions of the host framework's device operations for the stand-in
// host: each records itself in the device's journal and returns the result
// set for the device.

#include <charconv>

#include <json/writer.h>

#include "../host/KtoBacNetDevice.h"
#include "bacnet_ip_config.h"
#include "device_state.h"

using hostsim::Operation;

namespace {

// As printf's "%.9g", without printf's stack: this runs on every read of
// every device's sampling thread.
std::string floatText(float value)
{
    // The longest %.9g float text, such as -1.17549435e-38, takes 15 characters, so 32 always
    // suffice. Nine significant digits let any finite float be read back exactly: 0.1f is
    // journaled as 0.100000001.
    char text[32];
    const auto end =
        std::to_chars(text, text + sizeof text, static_cast<double>(value), std::chars_format::general, 9);
    // to_chars writes no terminating null, so the string is cut at end.ptr.
    return std::string(text, end.ptr);
}

std::string jsonText(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    // An empty indentation makes the writer put the whole document on one line, which keeps a
    // journaled argument on one line too.
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

// Without a state the default Results apply, so SendSP gives 1 and DoBatchCheckThreshold gives
// false. Operations call this after record(), so results set by a hook during the call already
// count for that call.
hostsim::Results resultsOf(const KtoVDevice* device)
{
    auto* state = hostsim::stateFor(device);
    return state ? state->results() : hostsim::Results();
}

}  // namespace

VDeviceInterface::~VDeviceInterface() = default;

KtoController::~KtoController() = default;

KtoVDevice::KtoVDevice()
{
    // Registered in the base constructor, so the state exists before any derived constructor body
    // runs and may call the host.
    hostsim::registerDevice(this);
}

KtoVDevice::~KtoVDevice()
{
    // The base destructor runs after the derived ones, so host calls made while those tear down
    // still find the state.
    hostsim::unregisterDevice(this);
}

// Neither buffer is touched; just the code and the input length are journaled. The returned count
// is zeroed first, so it is set even when a hook throws.
int KtoVDevice::DeviceIoControl(int code, const void*, int inLen, void*, int, int& returned)
{
    returned = 0;
    hostsim::record(*this,
                    {Operation::DeviceIoControl, {std::to_string(code), std::to_string(inLen)}, {}});
    return 0;
}

void KtoVDevice::Reset()
{
    hostsim::record(*this, {Operation::Reset, {}, {}});
}

bool KtoVDevice::InitV(KtoVDevice*, unsigned int dataId, const Json::Value& config)
{
    // Stored before the call is recorded, so that a hook on InitV or Init already sees the new id.
    dataId_ = dataId;
    hostsim::record(*this, {Operation::InitV, {std::to_string(dataId), jsonText(config)}, {}});
    return true;
}

bool KtoVDevice::Init(std::weak_ptr<KtoController>, unsigned int dataId, const Json::Value& config)
{
    dataId_ = dataId;
    hostsim::record(*this, {Operation::Init, {std::to_string(dataId), jsonText(config)}, {}});
    return true;
}

bool KtoVDevice::InitSetting(const Json::Value& settings)
{
    // The settings are journaled but not interpreted; success depends on the initSetting result
    // alone.
    hostsim::record(*this, {Operation::InitSetting, {jsonText(settings)}, {}});
    return resultsOf(this).initSetting;
}

// An exact, case-sensitive comparison that leaves no journal entry.
bool KtoVDevice::IsSupportDevice(const std::string& deviceType) const
{
    return deviceType == deviceType_;
}

// Copies len bytes out of data, so the entry stays valid when the caller reuses its buffer; data
// must point to at least len readable bytes. Id 3 with two bytes, delayed, gives the arguments 3,
// 2 and 1.
int KtoVDevice::SendSP(int spId, const unsigned char* data, unsigned int len, bool delayed)
{
    hostsim::record(*this, {Operation::SendSP,
                            {std::to_string(spId), std::to_string(len), delayed ? "1" : "0"},
                            std::vector<unsigned char>(data, data + len)});
    return resultsOf(this).sendSP;
}

int KtoVDevice::SendDelayData(int spId)
{
    hostsim::record(*this, {Operation::SendDelayData, {std::to_string(spId)}, {}});
    return 0;
}

int KtoVDevice::SendDoData(int channel, char value)
{
    // The char is promoted to int before it becomes text, so the value 1 is journaled as 1 but the
    // character '1' as 49.
    hostsim::record(*this,
                    {Operation::SendDoData, {std::to_string(channel), std::to_string(value)}, {}});
    return 0;
}

// Results has no field for this reading, nor for those of ReadAi and Get_SP_Value, so all three
// give zero whatever a test sets.
int KtoVDevice::ReadDi(int channel)
{
    hostsim::record(*this, {Operation::ReadDi, {std::to_string(channel)}, {}});
    return 0;
}

float KtoVDevice::ReadAi(int channel)
{
    hostsim::record(*this, {Operation::ReadAi, {std::to_string(channel)}, {}});
    return 0.0f;
}

float KtoVDevice::Get_SP_Value(unsigned int spId, const std::string& key)
{
    hostsim::record(*this, {Operation::Get_SP_Value, {std::to_string(spId), key}, {}});
    return 0.0f;
}

int KtoVDevice::CheckThreshold(const std::string& signalId, const std::string& signalName,
                               const float& value, int source)
{
    // The value is journaled as the text floatText makes, so a test compares with 21.5, not
    // 21.500000.
    hostsim::record(*this, {Operation::CheckThreshold,
                            {signalId, signalName, floatText(value), std::to_string(source)},
                            {}});
    return resultsOf(this).checkThreshold;
}

bool KtoVDevice::CheckAOReport(const std::string& signalId, float value)
{
    hostsim::record(*this, {Operation::CheckAOReport, {signalId, floatText(value)}, {}});
    return resultsOf(this).checkAOReport;
}

int KtoVDevice::CheckThresholdBool(int level, const std::string& signalKey,
                                   const std::string& alarmId, const std::string& valueText,
                                   const std::string& message, bool active, unsigned short source)
{
    // The message may contain spaces, which text() does not mark; a test that needs one exact
    // field should read it from args, where level is first and source last.
    hostsim::record(*this, {Operation::CheckThresholdBool,
                            {std::to_string(level), signalKey, alarmId, valueText, message,
                             active ? "1" : "0", std::to_string(source)},
                            {}});
    return resultsOf(this).checkThresholdBool;
}

bool KtoVDevice::DoBatchCheckThreshold(const std::vector<rule_value>& rules)
{
    // Just the number of rules is journaled, not their contents.
    hostsim::record(*this, {Operation::DoBatchCheckThreshold, {std::to_string(rules.size())}, {}});
    return resultsOf(this).doBatchCheckThreshold;
}

int KtoVDevice::SaveDeviceHistory(const unsigned char* data, unsigned int len)
{
    // The whole record is copied into the call's bytes, while the arguments hold its length alone.
    hostsim::record(*this, {Operation::SaveDeviceHistory, {std::to_string(len)},
                            std::vector<unsigned char>(data, data + len)});
    return resultsOf(this).saveDeviceHistory;
}

KtoSocketDevice::KtoSocketDevice() = default;

KtoSocketDevice::~KtoSocketDevice() = default;

// The data is neither read nor copied; the journal shows the descriptor and the length.
int KtoSocketDevice::process(int fd, unsigned char*, int len)
{
    hostsim::record(*this, {Operation::Process, {std::to_string(fd), std::to_string(len)}, {}});
    return 0;
}

int KtoSocketDevice::process_data(int fd, unsigned char*, int len)
{
    hostsim::record(*this, {Operation::ProcessData, {std::to_string(fd), std::to_string(len)}, {}});
    return 0;
}

void KtoSocketDevice::OnConnected(int fd)
{
    hostsim::record(*this, {Operation::OnConnected, {std::to_string(fd)}, {}});
}

int KtoSocketDevice::RefreshStatus()
{
    // Journaled under the qualified name KtoSocketDevice::RefreshStatus, which is the text a test
    // has to search for.
    hostsim::record(*this, {Operation::SocketRefreshStatus, {}, {}});
    return 0;
}

// Opens no connection and does not call OnConnected; the address and port are just journaled.
int KtoSocketDevice::StartSocket(const std::string& address, unsigned short port)
{
    hostsim::record(*this, {Operation::StartSocket, {address, std::to_string(port)}, {}});
    return 0;
}

void KtoSocketDevice::CloseSocket(int fd)
{
    hostsim::record(*this, {Operation::CloseSocket, {std::to_string(fd)}, {}});
}

int KtoSocketDevice::SendSocketData(int fd, const unsigned char* data, unsigned int len)
{
    hostsim::record(*this, {Operation::SendSocketData, {std::to_string(fd), std::to_string(len)},
                            std::vector<unsigned char>(data, data + len)});
    // Reports the full length as sent, so a caller sees no partial write.
    return static_cast<int>(len);
}

// Joins the buffers in order into one record: buffers of 3 and 5 bytes give one entry of length 8,
// the same as a single 8-byte send through the other overload.
int KtoSocketDevice::SendSocketData(int fd, const std::vector<boost::asio::const_buffer>& buffers)
{
    std::vector<unsigned char> bytes;
    for (const auto& buffer : buffers) {
        const auto* begin = static_cast<const unsigned char*>(buffer.data());
        bytes.insert(bytes.end(), begin, begin + buffer.size());
    }
    // Taken before bytes is moved into the call, since the vector's size can't be relied on
    // afterwards.
    const auto len = bytes.size();
    hostsim::record(*this, {Operation::SendSocketData, {std::to_string(fd), std::to_string(len)},
                            std::move(bytes)});
    return static_cast<int>(len);
}

KtoBacNetDevice::KtoBacNetDevice() = default;

KtoBacNetDevice::~KtoBacNetDevice() = default;

// The device configuration's "address" names the BACnet peer; it becomes
// peerAddress_, which models print and test for emptiness. With
// "transport": "bacnet/ip" the device reads the peer over UDP; otherwise the
// scripted transport answers. An unusable bacnet/ip configuration throws
// std::invalid_argument.
bool KtoBacNetDevice::Init(std::weak_ptr<KtoController> controller, unsigned int dataId,
                           const Json::Value& config)
{
    // The isObject() test comes first because JsonCpp throws when an array or a plain value is
    // indexed by a string key. Without a string address, peerAddress_ keeps its value.
    if (config.isObject() && config["address"].isString())
        peerAddress_ = config["address"].asString();
    // Chosen before the base Init records the call, so a hook on Init already finds the transport
    // in place. A configuration that throws here leaves no Init entry.
    if (auto transport = hostsim::transportFromConfig(config)) {
        if (auto state = hostsim::stateOf(this)) state->setTransport(std::move(transport));
    }
    return KtoVDevice::Init(std::move(controller), dataId, config);
}

int KtoBacNetDevice::Send_Read_Property_Request_Address(BACnetObjectType objectType,
                                                        unsigned int instance,
                                                        BACNET_PROPERTY_ID property,
                                                        unsigned int arrayIndex)
{
    // Recorded before sending, so a failed request shows as this entry followed by SendFailed.
    hostsim::record(*this, {Operation::Send_Read_Property_Request_Address,
                            {std::to_string(objectType), std::to_string(instance),
                             std::to_string(property), std::to_string(arrayIndex)},
                            {}});
    auto* state = hostsim::stateFor(this);
    if (!state) return 0;
    std::string problem;
    // transport() returns a shared pointer whose temporary lives to the end of the statement, so
    // the transport survives the send even if another one is set meanwhile.
    const int sent = state->transport()->send(objectType, instance, property, arrayIndex, problem);
    if (!sent) hostsim::record(*this, {Operation::SendFailed, {problem}, {}});
    return sent;
}

// Leaves one entry before the wait and normally a second with the outcome, so a journal that ends
// in Receive can mean an exchange still under way.
int KtoBacNetDevice::Receive()
{
    hostsim::record(*this, {Operation::Receive, {}, {}});
    auto* state = hostsim::stateFor(this);
    if (!state) return 0;
    float value = 0.0f;
    std::string problem;
    const int got = state->transport()->receive(value, problem);
    if (got) {
        // Set before ReceiveDone is recorded, so a hook on that entry sees the new reading and may
        // replace it. A failed receive leaves the previous reading in place.
        presentValue_ = value;
        hostsim::record(*this, {Operation::ReceiveDone, {floatText(value)}, {}});
    } else if (!problem.empty()) {
        // A failure without a problem text adds nothing after the Receive entry.
        hostsim::record(*this, {Operation::ReceiveFailed, {problem}, {}});
    }
    return got;
}
