#pragma once

#include <clocale>

#include <locale.h>

// While it lives, the calling thread's C library reads and writes numbers as
// in the "C" locale (atof, the printf family that Lexical Cast formats floats
// with), whatever locale the host made the process-wide one, for instance
// with setlocale or std::locale::global of a named locale: a host's de_DE
// would read "30.5" as 30 and write 31.5 as "31,5". Only this thread
// changes, and only until the scope ends.
class ClassicNumbers {
public:
    ClassicNumbers() : previous_(uselocale(Classic())) {}
    ~ClassicNumbers() { uselocale(previous_); }
    ClassicNumbers(const ClassicNumbers&) = delete;
    ClassicNumbers& operator=(const ClassicNumbers&) = delete;

private:
    // The C library's own "C" locale object; newlocale does not allocate for it.
    static locale_t Classic()
    {
        static const locale_t classic = newlocale(LC_ALL_MASK, "C", locale_t(0));
        return classic;
    }

    locale_t previous_;
};
