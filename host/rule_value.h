#pragma once

#include <string>

// One batch threshold rule as the host collects it during a round.
struct __attribute__((visibility("default"))) rule_value {
    std::string signalId;
    std::string ruleName;
    std::string expression;
    std::string value;
    ~rule_value() = default;
};
