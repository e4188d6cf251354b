// The signal-definition loader with arbitrary file text: the input becomes
// "./ini/hzqr_tvkprobe3.ini" and a mode-1 InitSetting reads it. A file the
// INI reader or the tree lookup refuses raises their exception, as written.
// A file it takes is then evaluated in a round in which every signal has a
// current value: exactly the signals whose id has a derived id (9
// characters or more) reach the host's threshold check.
#include <string>

#include <boost/property_tree/exceptions.hpp>

#include "FuzzSupport.h"
#include "TemplateDevice.h"

namespace {

fuzzsupport::ScratchDir& Work()
{
    static fuzzsupport::ScratchDir work;
    return work;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::SilenceStdout();
    Work().enter();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Work().write("ini/hzqr_tvkprobe3.ini", std::string(reinterpret_cast<const char*>(data), size));
    TemplateDevice device;
    try {
        device.InitSetting(Json::Value(Json::objectValue));
    } catch (const boost::property_tree::ptree_error&) {
        FUZZ_CHECK(device.journal().count("InitSetting") == 0);
        return 0;
    }
    FUZZ_CHECK(device.journal().count("InitSetting") == 1);

    Json::Value values(Json::objectValue);
    std::size_t withDerivedId = 0;
    for (const auto& signal : device.aiSignalMap_) {
        values[signal.first] = 1.5;
        if (signal.second.first.size() >= 9) ++withDerivedId;
    }
    device.chooseCurrentValues(values);
    const unsigned char cached[sizeof(hzqr_tvkprobe3_Data_t)] = {};
    FUZZ_CHECK(device.LoadFromCache(cached, sizeof cached) == 1);
    FUZZ_CHECK(device.journal().count("CheckThreshold") == withDerivedId);
    FUZZ_CHECK(RoundsSentAndSavedWhole(device.journal()));
    return 0;
}
