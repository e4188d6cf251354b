#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace hostsim {

// The host operations a device can call, as the journal names them.
enum class Operation {
    DeviceIoControl,
    Reset,
    InitV,
    Init,
    InitSetting,
    SendSP,
    SendDelayData,
    SendDoData,
    ReadDi,
    ReadAi,
    Get_SP_Value,
    CheckThreshold,
    CheckAOReport,
    CheckThresholdBool,
    DoBatchCheckThreshold,
    SaveDeviceHistory,
    OnConnected,
    StartSocket,
    CloseSocket,
    SendSocketData,
    Send_Read_Property_Request_Address,
    // The request of the call before could not be sent; its argument says why.
    SendFailed,
    Receive,
    ReceiveDone,
    ReceiveFailed,
    Process,
    ProcessData,
    SocketRefreshStatus,
    // A call a test double records under a name of its own.
    Other,
};

const char* nameOf(Operation operation);

// One call a device made into the host, with its arguments as text and the
// bytes of a record where the call carried one.
struct Call {
    Call(Operation operation, std::vector<std::string> args, std::vector<unsigned char> bytes)
        : operation(operation), op(nameOf(operation)), args(std::move(args)),
          bytes(std::move(bytes))
    {
    }
    Call(std::string name, std::vector<std::string> args, std::vector<unsigned char> bytes)
        : operation(Operation::Other), op(std::move(name)), args(std::move(args)),
          bytes(std::move(bytes))
    {
    }

    Operation operation;
    std::string op;  // the operation's name
    std::vector<std::string> args;
    std::vector<unsigned char> bytes;

    // "op arg1 arg2 ..." for readable assertions.
    std::string text() const;
};

// Every call of one device into the host, in order. Safe to read while the
// device's sampling thread adds to it.
class Journal {
public:
    void add(Call call);
    std::vector<Call> calls() const;
    std::vector<std::string> ops() const;
    std::size_t count(const std::string& op) const;
    void clear();

    // Waits until pred holds for the calls so far; false on timeout.
    bool waitFor(const std::function<bool(const std::vector<Call>&)>& pred,
                 std::chrono::milliseconds timeout) const;
    bool waitForCount(const std::string& op, std::size_t n,
                      std::chrono::milliseconds timeout) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Call> calls_;
};

}  // namespace hostsim
