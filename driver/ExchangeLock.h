#pragma once

#include <cerrno>
#include <system_error>

#include <boost/thread/mutex.hpp>
#include <pthread.h>

// Holds the host's bacnetMutex_ for one exchange, as a
// boost::unique_lock<boost::mutex> does: the lock is retried when a signal
// interrupts it, and a failure is thrown with the same text. It throws a
// std::system_error rather than Boost's lock_error, whose exception classes
// would be the largest part of the plug-in's code for a failure a valid
// mutex never has.
class ExchangeLock {
public:
    explicit ExchangeLock(boost::mutex& mutex) : handle_(mutex.native_handle())
    {
        int error;
        do {
            error = pthread_mutex_lock(handle_);
        } while (error == EINTR);
        if (error != 0)
            throw std::system_error(error, std::generic_category(), "boost: mutex lock failed in pthread_mutex_lock");
    }
    ~ExchangeLock() { pthread_mutex_unlock(handle_); }
    ExchangeLock(const ExchangeLock&) = delete;
    ExchangeLock& operator=(const ExchangeLock&) = delete;

private:
    pthread_mutex_t* handle_;
};
