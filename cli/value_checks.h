#pragma once

#include <functional>
#include <string>

#include <CLI/CLI.hpp>

// Checks of option values that say what is wrong in the tools' words. The
// parser puts the option's name before the text: "--devices: 0 is not in
// 1..100000". A value that passes converts without error.
namespace kto {

// A whole number in low..high, written in decimal.
CLI::Validator wholeNumberIn(unsigned long long low, unsigned long long high);

// A number, such as 15 or 2.5 or -3e2.
CLI::Validator realNumber();

// problem(text) is empty for a good value, else what is wrong with it.
CLI::Validator checkedBy(std::function<std::string(const std::string&)> problem);

// A value that parse(text) takes; what parse throws as std::invalid_argument
// is what is wrong with it.
CLI::Validator parsedBy(std::function<void(const std::string&)> parse);

}  // namespace kto
