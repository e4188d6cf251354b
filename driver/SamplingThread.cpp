/*
 * Runs a body on a POSIX thread, used directly because std::thread offers no way to set the stack
 * size.
 */
#include "SamplingThread.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>

#include <unistd.h>

SamplingThread::SamplingThread(std::function<void()> body) : body_(std::move(body))
{
    pthread_attr_t attributes;
    int error = pthread_attr_init(&attributes);
    const std::size_t stackBytes = StackBytes();
    if (error == 0 && stackBytes != 0) error = pthread_attr_setstacksize(&attributes, stackBytes);
    // The body may start before this constructor returns; body_ and finished_ are already
    // initialised by then.
    if (error == 0) error = pthread_create(&thread_, &attributes, &SamplingThread::Run, this);
    pthread_attr_destroy(&attributes);
    if (error != 0) throw std::system_error(error, std::generic_category(), "sampling thread");
}

SamplingThread::~SamplingThread()
{
    finish();
}

void SamplingThread::finish()
{
    // A second join would be undefined, and the destructor calls finish again after an explicit
    // call.
    if (finished_) return;
    finished_ = true;
    if (pthread_equal(thread_, pthread_self()))
        pthread_detach(thread_);
    else
        pthread_join(thread_, nullptr);
}

std::size_t SamplingThread::StackBytes()
{
    std::size_t kib = kDefaultStackKiB;
    if (const char* text = std::getenv("KTO_SAMPLING_STACK_KIB")) {
        char* end = nullptr;
        errno = 0;
        const unsigned long long chosen = std::strtoull(text, &end, 10);
        // Text that is empty, has a trailing unit such as "64k", or exceeds 1 GiB leaves the
        // default in place.
        if (errno == 0 && end != text && *end == '\0' && chosen >= kMinimumStackKiB &&
            chosen <= 1024ull * 1024ull)
            kib = static_cast<std::size_t>(chosen);
    }
    if (kib == 0) return 0;
    // Never below the C library's own minimum (128 KiB on arm64).
    const std::size_t least = static_cast<std::size_t>(sysconf(_SC_THREAD_STACK_MIN));
    const std::size_t bytes = std::max(kib * 1024, least);
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    // Rounds up to whole pages: 65 KiB is 66560 bytes, which becomes 69632 with 4096-byte pages.
    return (bytes + page - 1) / page * page;
}

void* SamplingThread::Run(void* self)
{
    // An exception leaving body_ would end the process, so the body must catch its own.
    static_cast<SamplingThread*>(self)->body_();
    return nullptr;
}
