#pragma once

// One diagnostic line, composed in a small buffer and written with a single
// write. Numbers come out as `std::cout << value` prints them with its
// default format flags: with std::cout's locale, which is the classic one
// unless the host imbued another; never with the process-wide global locale
// a host may set, nor with format flags a host left on std::cout.

#include <charconv>
#include <cstddef>
#include <cstring>
#include <iostream>
#include <locale>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

// Writes one diagnostic line, its line end included, to standard output as a
// single write followed by a flush, so that lines of the sampling thread and
// of the host's threads never mix inside a line.
inline void WriteLine(const char* line, std::size_t length)
{
    std::cout.write(line, static_cast<std::streamsize>(length));
    std::cout.flush();
}

class LineText {
public:
    LineText() = default;
    LineText(const LineText&) = delete;
    LineText& operator=(const LineText&) = delete;

    LineText& operator<<(std::string_view text)
    {
        Append(text.data(), text.size());
        return *this;
    }

    template <typename Integer, typename = std::enable_if_t<std::is_integral<Integer>::value &&
                                                            !std::is_same<Integer, bool>::value &&
                                                            !std::is_same<Integer, char>::value>>
    LineText& operator<<(Integer value)
    {
        if (!StreamIsClassic()) return AppendStreamed(value);
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        Append(digits, static_cast<std::size_t>(end - digits));
        return *this;
    }

    // A float as the stream prints it: widened to double, "%g" with the
    // default precision 6, "nan", "-nan", "inf" and "-inf" for the specials.
    LineText& operator<<(float value)
    {
        if (!StreamIsClassic()) return AppendStreamed(value);
        char digits[32];
        const auto end = std::to_chars(digits, digits + sizeof digits, static_cast<double>(value),
                                       std::chars_format::general, 6)
                             .ptr;
        Append(digits, static_cast<std::size_t>(end - digits));
        return *this;
    }

    std::string_view text() const { return large_.empty() ? std::string_view(small_, size_) : large_; }

    // Writes the line with its line end and flushes.
    void write()
    {
        Append("\n", 1);
        const std::string_view line = text();
        WriteLine(line.data(), line.size());
    }

private:
    static bool StreamIsClassic() { return std::cout.getloc() == std::locale::classic(); }

    template <typename Number>
    LineText& AppendStreamed(Number value)
    {
        std::ostringstream stream;
        stream.imbue(std::cout.getloc());
        stream << value;
        return *this << std::string_view(stream.str());
    }

    // Short lines stay in the buffer; a longer one moves to the heap.
    void Append(const char* data, std::size_t length)
    {
        if (large_.empty() && size_ + length <= sizeof small_) {
            std::memcpy(small_ + size_, data, length);
            size_ += length;
            return;
        }
        if (large_.empty()) large_.assign(small_, size_);
        large_.append(data, length);
    }

    char small_[160];
    std::size_t size_ = 0;
    std::string large_;
};
