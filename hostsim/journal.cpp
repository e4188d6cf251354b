/*
 * Keeps the calls a device made into the host and lets other threads read them or wait for them.
 * Each call carries its name as text, either from the operation table or given by its maker, and
 * searches compare that text. Adding a call appends it under the mutex and then wakes the waiters,
 * which test their condition on the list again. Readers take the same mutex and get copies, so
 * what they hold stays unchanged while the device goes on.
 */
#include "journal.h"

#include <algorithm>

namespace hostsim {

// Other falls through to the question mark. A call built with a name of its own keeps that name
// and never comes here. With no default label, compilers can warn about an enumerator that has no
// case.
const char* nameOf(Operation operation)
{
    switch (operation) {
    case Operation::DeviceIoControl: return "DeviceIoControl";
    case Operation::Reset: return "Reset";
    case Operation::InitV: return "InitV";
    case Operation::Init: return "Init";
    case Operation::InitSetting: return "InitSetting";
    case Operation::SendSP: return "SendSP";
    case Operation::SendDelayData: return "SendDelayData";
    case Operation::SendDoData: return "SendDoData";
    case Operation::ReadDi: return "ReadDi";
    case Operation::ReadAi: return "ReadAi";
    case Operation::Get_SP_Value: return "Get_SP_Value";
    case Operation::CheckThreshold: return "CheckThreshold";
    case Operation::CheckAOReport: return "CheckAOReport";
    case Operation::CheckThresholdBool: return "CheckThresholdBool";
    case Operation::DoBatchCheckThreshold: return "DoBatchCheckThreshold";
    case Operation::SaveDeviceHistory: return "SaveDeviceHistory";
    case Operation::OnConnected: return "OnConnected";
    case Operation::StartSocket: return "StartSocket";
    case Operation::CloseSocket: return "CloseSocket";
    case Operation::SendSocketData: return "SendSocketData";
    case Operation::Send_Read_Property_Request_Address: return "Send_Read_Property_Request_Address";
    case Operation::Receive: return "Receive";
    case Operation::ReceiveDone: return "ReceiveDone";
    case Operation::ReceiveFailed: return "ReceiveFailed";
    case Operation::SendFailed: return "SendFailed";
    case Operation::Process: return "process";
    case Operation::ProcessData: return "process_data";
    case Operation::SocketRefreshStatus: return "KtoSocketDevice::RefreshStatus";
    case Operation::Other: break;
    }
    return "?";
}

// Arguments are joined without quoting, so SendSP with the arguments 3 and "a b" reads the same as
// with three arguments. The bytes are left out.
std::string Call::text() const
{
    std::string out = op;
    for (const auto& arg : args) {
        out += ' ';
        out += arg;
    }
    return out;
}

void Journal::add(Call call)
{
    {
        // The inner block releases the mutex before the notification, so a woken waiter does not
        // at once block on it again.
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back(std::move(call));
    }
    // Wakes all waiters, because each may be waiting for a different condition.
    changed_.notify_all();
}

std::vector<Call> Journal::calls() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

std::vector<std::string> Journal::ops() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> out;
    out.reserve(calls_.size());
    for (const auto& call : calls_) out.push_back(call.op);
    return out;
}

// Compares names rather than enumerators, so calls recorded under a test double's own name can be
// counted too.
std::size_t Journal::count(const std::string& op) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<std::size_t>(std::count_if(
        calls_.begin(), calls_.end(), [&](const Call& call) { return call.op == op; }));
}

// Counts start again from zero. Waiters are not woken; they see the emptied list at the next add()
// or at their timeout.
void Journal::clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
}

bool Journal::waitFor(const std::function<bool(const std::vector<Call>&)>& pred,
                      std::chrono::milliseconds timeout) const
{
    // pred runs with the mutex held, so it must not call this journal's methods, which would lock
    // it again. It is tested before any waiting, so a condition that already holds succeeds even
    // with a zero timeout.
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return pred(calls_); });
}

bool Journal::waitForCount(const std::string& op, std::size_t n,
                           std::chrono::milliseconds timeout) const
{
    return waitFor(
        [&](const std::vector<Call>& calls) {
            // Calls already in the journal count: with two present and n at 3, one more ends the
            // wait. An n of 0 succeeds at once.
            return static_cast<std::size_t>(std::count_if(calls.begin(), calls.end(),
                                                          [&](const Call& call) {
                                                              return call.op == op;
                                                          })) >= n;
        },
        timeout);
}

}  // namespace hostsim
