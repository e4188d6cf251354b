#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

#include "bacnet/transport.h"

namespace hostsim {

// What the scripted BACnet base does with one request.
struct ScriptStep {
    enum class Kind { Value, SendFails, ReceiveFails, ThrowOnSend, ThrowOnReceive };
    Kind kind = Kind::ReceiveFails;
    float value = 0.0f;
    // Time the exchange takes before the answer (or the failure) is given.
    std::chrono::milliseconds delay{0};

    static ScriptStep answer(float v, std::chrono::milliseconds delay = {});
    static ScriptStep sendFails();
    static ScriptStep receiveFails();
    static ScriptStep throwOnSend();
    static ScriptStep throwOnReceive();
};

// Answers requests from a queue of steps, one step per request; when the
// queue is empty every request gets the fallback step (a failed receive
// unless set otherwise). A step's delay is cut short by cancel().
class ScriptedBacnet : public bacnet::Transport {
public:
    void push(ScriptStep step);
    void push(const std::vector<ScriptStep>& steps);
    void setFallback(ScriptStep step);

    int send(int objectType, unsigned int instance, int property, unsigned int arrayIndex,
             std::string& problem) override;
    int receive(float& value, std::string& problem) override;
    void cancel() override;

private:
    std::mutex mutex_;
    std::condition_variable cancelledChanged_;
    bool cancelled_ = false;
    std::deque<ScriptStep> steps_;
    ScriptStep fallback_ = ScriptStep::receiveFails();
    ScriptStep current_;
};

}  // namespace hostsim
