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

#include "FloatText.h"

// Writes one diagnostic line, its line end included, to standard output as a
// single write followed by a flush, so that lines of the sampling thread and
// of the host's threads never mix inside a line.
inline void WriteLine(const char* line, std::size_t length)
{
    std::cout.write(line, static_cast<std::streamsize>(length));
    std::cout.flush();
}

// Whether std::cout prints numbers as the classic locale does. A sampling
// pass asks once and hands the answer to each of its lines: the question
// copies the stream's locale, which costs more than composing a number.
inline bool StreamIsClassic()
{
    return std::cout.getloc() == std::locale::classic();
}

class LineText {
public:
    // Asks StreamIsClassic() at the first number of the line.
    LineText() = default;
    // Takes the answer StreamIsClassic() gave for this pass.
    explicit LineText(bool classicStream) : stream_(classicStream ? Stream::Classic : Stream::Other) {}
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
        if (!Classic()) {
            if (std::is_signed<Integer>::value) return AppendStreamed(static_cast<long long>(value));
            return AppendStreamed(static_cast<unsigned long long>(value));
        }
        constexpr std::size_t kMost = 24;
        if (Room() >= kMost) {
            end_ = std::to_chars(end_, end_ + kMost, value).ptr;
            return *this;
        }
        char digits[kMost];
        const auto end = std::to_chars(digits, digits + kMost, value).ptr;
        Append(digits, static_cast<std::size_t>(end - digits));
        return *this;
    }

    // A float as the stream prints it: widened to double, "%g" with the
    // default precision 6, "nan", "-nan", "inf" and "-inf" for the specials.
    LineText& operator<<(float value)
    {
        if (!Classic()) return AppendStreamed(static_cast<double>(value));
        if (Room() >= float_text::kMaxLength) {
            end_ = float_text::Format(end_, value);
            return *this;
        }
        char digits[float_text::kMaxLength];
        Append(digits, static_cast<std::size_t>(float_text::Format(digits, value) - digits));
        return *this;
    }

    std::string_view text() const
    {
        return large_.empty() ? std::string_view(small_, static_cast<std::size_t>(end_ - small_)) : large_;
    }

    // Writes the line with its line end and flushes.
    void write()
    {
        Append("\n", 1);
        const std::string_view line = text();
        WriteLine(line.data(), line.size());
    }

private:
    enum class Stream : unsigned char { Unchecked, Classic, Other };

    bool Classic()
    {
        if (stream_ == Stream::Unchecked) stream_ = StreamIsClassic() ? Stream::Classic : Stream::Other;
        return stream_ == Stream::Classic;
    }

    // A number as a stream with std::cout's locale prints it (int and long
    // print as long long does, unsigned types as unsigned long long, float
    // as double). Out of line and shared by all types: it is the rare case.
    template <typename Number>
    LineText& AppendStreamed(Number value)
    {
        return AppendStreamedBy(
            [](std::ostream& stream, const void* number) { stream << *static_cast<const Number*>(number); },
            &value);
    }

    __attribute__((noinline)) LineText& AppendStreamedBy(void (*put)(std::ostream&, const void*), const void* number)
    {
        std::ostringstream stream;
        stream.imbue(std::cout.getloc());
        put(stream, number);
        return *this << std::string_view(stream.str());
    }

    std::size_t Room() const { return static_cast<std::size_t>(limit_ - end_); }

    // Short lines stay in the buffer; a longer one moves to the heap.
    void Append(const char* data, std::size_t length)
    {
        if (length <= Room()) {
            std::memcpy(end_, data, length);
            end_ += length;
            return;
        }
        Spill(data, length);
    }

    // From here on the line grows on the heap: no room is left in the buffer.
    __attribute__((noinline)) void Spill(const char* data, std::size_t length)
    {
        if (large_.empty()) large_.assign(small_, static_cast<std::size_t>(end_ - small_));
        large_.append(data, length);
        limit_ = end_;
    }

    char small_[160];
    char* end_ = small_;
    char* limit_ = small_ + sizeof small_;
    Stream stream_ = Stream::Unchecked;
    std::string large_;
};
