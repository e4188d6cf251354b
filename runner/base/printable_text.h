#pragma once

#include <optional>
#include <string>
#include <string_view>

// Text that came from the network (a device's object-name, say), made safe
// to print on a terminal, in a table or in a file a person reads: nothing in
// it can move the cursor, clear the screen, set a window title, start a new
// line or turn the text around.
namespace ktohost {

// text with a backslash doubled, line end, carriage return and tab as \n,
// \r and \t, every other control character of ASCII (and DEL) and every
// octet that is not part of well-formed UTF-8 as \xHH, and the C1 controls,
// the line and paragraph separators and the bidirectional formatting
// characters as \uHHHH. Everything else (printable ASCII, other UTF-8) is
// kept as it is.
std::string printableText(std::string_view text);

// printableText between double quotes, with a double quote inside as \".
std::string quotedText(std::string_view text);

// Why printableText would not show text as it is, for names that people
// give (a site's labels) and that are refused rather than escaped: "is not
// valid UTF-8", "holds a control character" (ASCII's, DEL or C1's), "holds
// the formatting character U+202E". Nothing when it would (a backslash or
// a quote aside).
std::optional<std::string> unprintableText(std::string_view text);

}  // namespace ktohost
