#pragma once

#include <string_view>

#include "LineText.h"

// Writes one diagnostic line of fixed or already composed text.
inline void LogLine(std::string_view text)
{
    LineText line;
    line << text;
    line.write();
}
