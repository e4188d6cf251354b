// Checks the plug-in's float text against std::to_chars(double(value),
// general, 6) for every float, or every STRIDE-th bit pattern, on THREADS
// threads, and counts how many took the short path. All 2^32 floats take
// about 5 CPU minutes on x86-64; the regular suite checks a sample.
//
// Usage: float_text_check [--threads N] [--stride S]

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "device/FloatText.h"

namespace {

// One tally per worker. Each thread fills its own and main adds them up after joining, so no field
// needs to be atomic.
struct Counts {
    std::uint64_t checked = 0;
    std::uint64_t shortPath = 0;
    std::uint64_t mismatches = 0;
};

// Checks the patterns first, first + step and so on below 2^32. Main passes t * stride and threads
// * stride, so the workers' patterns never overlap: with 4 threads and stride 3, worker 1 takes 3,
// 15, 27 while worker 2 takes 6, 18, 30.
Counts CheckEvery(std::uint64_t first, std::uint64_t step)
{
    Counts counts;
    // The counter has 64 bits because a 32-bit one would wrap to 0 and never reach the limit.
    for (std::uint64_t pattern = first; pattern < (std::uint64_t{1} << 32); pattern += step) {
        const auto bits = static_cast<std::uint32_t>(pattern);
        float value;
        // Copying the bits reaches NaNs, infinities and subnormals too, without breaking the
        // aliasing rules.
        std::memcpy(&value, &bits, sizeof value);
        char ours[float_text::kMaxLength], reference[32];
        char* shortEnd = float_text::FormatShort(ours, value);
        // A null from FormatShort means it did not take the value; Format then writes the text
        // from the start of the same buffer.
        char* oursEnd = shortEnd ? shortEnd : float_text::Format(ours, value);
        char* referenceEnd =
            std::to_chars(reference, reference + sizeof reference, static_cast<double>(value),
                          std::chars_format::general, 6)
                .ptr;
        ++counts.checked;
        if (shortEnd) ++counts.shortPath;
        // to_chars writes no terminating zero, so both lengths come from the end pointers.
        const std::string_view a(ours, static_cast<std::size_t>(oursEnd - ours));
        const std::string_view b(reference, static_cast<std::size_t>(referenceEnd - reference));
        if (a != b) {
            // The limit holds per worker: 8 threads may print up to 80 lines, while the count goes
            // on.
            if (counts.mismatches < 10)
                std::printf("mismatch: bits %08x: %.*s, to_chars %.*s\n", bits, static_cast<int>(a.size()),
                            a.data(), static_cast<int>(b.size()), b.data());
            ++counts.mismatches;
        }
    }
    return counts;
}

}  // namespace

int main(int argc, char** argv)
{
    // hardware_concurrency may return 0 when the number is unknown.
    unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::uint64_t stride = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if ((option == "--threads" || option == "--stride") && i + 1 < argc) {
            const unsigned long long value = std::stoull(argv[++i]);
            // A stride of 0 would keep the loop in CheckEvery from ever advancing.
            if (value == 0) {
                std::fprintf(stderr, "%s: %s must be at least 1\n", argv[0], option.c_str());
                return 2;
            }
            if (option == "--threads")
                threads = static_cast<unsigned>(value);
            else
                stride = value;
        } else {
            std::fprintf(stderr, "usage: %s [--threads N] [--stride S]\n", argv[0]);
            return 2;
        }
    }
    // Sized before the first worker starts and not resized afterwards, so every worker can write
    // to its own element without a lock.
    std::vector<Counts> counts(threads);
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t)
        workers.emplace_back([&, t] { counts[t] = CheckEvery(t * stride, threads * stride); });
    Counts total;
    for (unsigned t = 0; t < threads; ++t) {
        // The join has to come before the reads: it makes the worker's result complete and visible
        // here.
        workers[t].join();
        total.checked += counts[t].checked;
        total.shortPath += counts[t].shortPath;
        total.mismatches += counts[t].mismatches;
    }
    std::printf("float_text_check: %llu floats checked, %llu on the short path, %llu to to_chars, %llu mismatches\n",
                static_cast<unsigned long long>(total.checked), static_cast<unsigned long long>(total.shortPath),
                static_cast<unsigned long long>(total.checked - total.shortPath),
                static_cast<unsigned long long>(total.mismatches));
    return total.mismatches == 0 ? 0 : 1;
}
