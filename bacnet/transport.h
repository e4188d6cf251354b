#pragma once

#include <string>

namespace bacnet {

// How one ReadProperty exchange is carried: a device of the stand-in host
// holds one transport; a test script and BACnet/IP are the two kinds.
class Transport {
public:
    // The problem a receive gives once the exchanges were cancelled.
    static constexpr const char* kCancelled = "cancelled";

    virtual ~Transport() = default;
    // Non-zero when the request went out. On a zero result, problem names
    // why it did not ("Permission denied", say).
    virtual int send(int objectType, unsigned int instance, int property, unsigned int arrayIndex,
                     std::string& problem) = 0;
    // Non-zero when the answer to the last request arrived; value holds it then.
    // On a zero result, problem may name what went wrong (empty for none).
    virtual int receive(float& value, std::string& problem) = 0;
    // Ends the device's exchanges for good: a receive waiting now and every
    // later one return 0 at once with problem kCancelled. Safe from any
    // thread, while another one waits; calling it again changes nothing.
    virtual void cancel() = 0;
};

}  // namespace bacnet
