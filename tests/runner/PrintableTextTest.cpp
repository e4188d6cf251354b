// What printableText makes of text that came from the network: nothing
// that a terminal acts on survives, everything else is kept; what
// validUtf8 makes of it for every output; which names people give are
// refused.

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "base/printable_text.h"
#include "base/utf8_text.h"

namespace {

TEST(PrintableText, EscapesWhatATerminalActsOnAndKeepsTheRest)
{
    // A hex escape takes in every hex digit that follows it, so literals are split before letters
    // such as C, b or f and before digits. The explicit length 4 keeps the text after the embedded
    // NUL, where a plain literal would end.
    const struct {
        const char* name;
        std::string text;
        std::string shown;
    } cases[] = {
        {"plain ASCII", "probe temperature 21.5 %", "probe temperature 21.5 %"},
        {"UTF-8 letters and signs", "Fühler \xC2\xB0" "C \xE2\x82\xAC \xF0\x9F\x8C\xA1",
         "Fühler \xC2\xB0" "C \xE2\x82\xAC \xF0\x9F\x8C\xA1"},
        {"line end, carriage return, tab", "a\nb\rc\td", "a\\nb\\rc\\td"},
        {"a backslash is doubled", "C:\\ini", "C:\\\\ini"},
        {"window title and screen clear", "\x1b]0;owned\x07\x1b[2J", "\\x1b]0;owned\\x07\\x1b[2J"},
        {"NUL and DEL", std::string("a\0b\x7f", 4), "a\\x00b\\x7f"},
        {"C1 control in UTF-8 (CSI)", "a\xC2\x9B" "2J", "a\\u009b2J"},
        {"right-to-left override", "abc\xE2\x80\xAE" "fed", "abc\\u202efed"},
        {"line separator", "a\xE2\x80\xA8" "b", "a\\u2028b"},
        {"a lone 8-bit CSI octet", "a\x9B" "2J", "a\\x9b2J"},
        {"an overlong slash", "\xC0\xAF", "\\xc0\\xaf"},
        {"a surrogate", "\xED\xA0\x80", "\\xed\\xa0\\x80"},
        {"a sequence cut short at the end", "ab\xE2\x82", "ab\\xe2\\x82"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.shown, ktohost::printableText(c.text)) << c.name;
    // The quotes inside get a backslash, so the only bare ones are the pair that quotedText puts
    // around the text.
    EXPECT_EQ("\"say \\\"hi\\\"\\n\"", ktohost::quotedText("say \"hi\"\n"));
}

// One replacement character per octet that is not part of well-formed
// UTF-8, the same cases as above; valid text unchanged.
TEST(ValidUtf8, ReplacesEachOctetThatIsNotPartOfWellFormedUtf8)
{
    // U+FFFD in UTF-8 takes three octets, so repaired text can grow: the two octets of a cut-short
    // E2 82 become six.
    const std::string replacement = "\xEF\xBF\xBD";
    const struct {
        const char* name;
        std::string text;
        std::string valid;
    } cases[] = {
        {"plain ASCII with controls", std::string("a\0b\x1b\x7f", 5), std::string("a\0b\x1b\x7f", 5)},
        {"UTF-8 letters, signs, C1, bidi", "F\xC3\xBChler \xE2\x82\xAC\xC2\x9B\xE2\x80\xAE\xF0\x9F\x8C\xA1",
         "F\xC3\xBChler \xE2\x82\xAC\xC2\x9B\xE2\x80\xAE\xF0\x9F\x8C\xA1"},
        {"a lone 0xFF", "probe\xFF", "probe" + replacement},
        {"a lead octet followed by ASCII keeps the ASCII", "\xC3" "A", replacement + "A"},
        {"an overlong slash", "\xC0\xAF", replacement + replacement},
        {"a surrogate", "\xED\xA0\x80", replacement + replacement + replacement},
        {"a sequence cut short at the end", "ab\xE2\x82", "ab" + replacement + replacement},
        {"above U+10FFFF", "\xF4\x90\x80\x80", replacement + replacement + replacement + replacement},
    };
    for (const auto& c : cases) EXPECT_EQ(c.valid, ktohost::validUtf8(c.text)) << c.name;
}

// A problem is worded as a phrase that follows a subject. A backslash passes here although
// printableText doubles it, so this is not a mere comparison with printableText's result.
TEST(UnprintableText, NamesWhatPrintableTextWouldNotShowAsItIs)
{
    const struct {
        const char* name;
        std::string text;
        std::optional<std::string> problem;
    } cases[] = {
        {"letters, signs, a backslash and a quote", "Z\xC3\xBCrich \"north\" \\ \xE2\x82\xAC", std::nullopt},
        {"an escape", "a\x1b" "b", "holds a control character"},
        {"DEL", "a\x7f", "holds a control character"},
        {"a C1 control", "a\xC2\x85" "b", "holds a control character"},
        {"a right-to-left override", "abc\xE2\x80\xAE" "fed", "holds the formatting character U+202E"},
        {"a line separator", "a\xE2\x80\xA8" "b", "holds the formatting character U+2028"},
        {"an octet that is not UTF-8", "north\xFF", "is not valid UTF-8"},
    };
    // Optionals are compared, so an empty problem text would not pass for no problem.
    for (const auto& c : cases) EXPECT_EQ(c.problem, ktohost::unprintableText(c.text)) << c.name;
}

}  // namespace
