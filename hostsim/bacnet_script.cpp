#include "bacnet_script.h"

#include <stdexcept>

namespace hostsim {

namespace {

ScriptStep StepOf(ScriptStep::Kind kind)
{
    ScriptStep step;
    step.kind = kind;
    return step;
}

}  // namespace

ScriptStep ScriptStep::answer(float v, std::chrono::milliseconds delay)
{
    ScriptStep step = StepOf(Kind::Value);
    step.value = v;
    step.delay = delay;
    return step;
}

ScriptStep ScriptStep::sendFails()
{
    return StepOf(Kind::SendFails);
}

ScriptStep ScriptStep::receiveFails()
{
    return StepOf(Kind::ReceiveFails);
}

ScriptStep ScriptStep::throwOnSend()
{
    return StepOf(Kind::ThrowOnSend);
}

ScriptStep ScriptStep::throwOnReceive()
{
    return StepOf(Kind::ThrowOnReceive);
}

void ScriptedBacnet::push(ScriptStep step)
{
    std::lock_guard<std::mutex> lock(mutex_);
    steps_.push_back(step);
}

void ScriptedBacnet::push(const std::vector<ScriptStep>& steps)
{
    std::lock_guard<std::mutex> lock(mutex_);
    steps_.insert(steps_.end(), steps.begin(), steps.end());
}

void ScriptedBacnet::setFallback(ScriptStep step)
{
    std::lock_guard<std::mutex> lock(mutex_);
    fallback_ = step;
}

int ScriptedBacnet::send(int, unsigned int, int, unsigned int, std::string& problem)
{
    ScriptStep step;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (steps_.empty()) {
            step = fallback_;
        } else {
            step = steps_.front();
            steps_.pop_front();
        }
        current_ = step;
    }
    if (step.kind == ScriptStep::Kind::ThrowOnSend)
        throw std::runtime_error("scripted send exception");
    if (step.kind != ScriptStep::Kind::SendFails) return 1;
    problem = "scripted send failure";
    return 0;
}

int ScriptedBacnet::receive(float& value, std::string& problem)
{
    ScriptStep step;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        step = current_;
        // The wait releases the mutex, so push and cancel can run during the delay; a flag that is
        // already set ends it at once.
        cancelledChanged_.wait_for(lock, step.delay, [this] { return cancelled_; });
        if (cancelled_) {
            problem = kCancelled;
            return 0;
        }
    }
    switch (step.kind) {
    case ScriptStep::Kind::Value:
        value = step.value;
        return 1;
    case ScriptStep::Kind::ThrowOnReceive:
        throw std::runtime_error("scripted receive exception");
    // Leaves value untouched. A receive without any earlier send also lands here, because current_
    // starts as ReceiveFails.
    default:
        return 0;
    }
}

void ScriptedBacnet::cancel()
{
    std::lock_guard<std::mutex> lock(mutex_);
    cancelled_ = true;
    cancelledChanged_.notify_all();
}

}  // namespace hostsim
