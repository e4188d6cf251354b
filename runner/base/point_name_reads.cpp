/*
 * Spreads a list of device addresses over a small group of threads. Each thread takes the next
 * address under the mutex, reads its names without the lock and passes them to the callback. The
 * sockets being read are kept in a shared set, so that a stop can end their receives from another
 * thread.
 */
#include "point_name_reads.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "bacnet/endpoint.h"
#include "bacnet/udp_socket.h"

namespace ktohost {

PointNameReads::PointNameReads(std::vector<std::string> addresses,
                               std::chrono::milliseconds timeout, OnRead onRead)
    : addresses_(std::move(addresses)), timeout_(timeout), onRead_(std::move(onRead))
{
    // Three addresses start three threads, forty start sixteen, and an empty list starts none.
    const std::size_t readers = std::min(kReaders, addresses_.size());
    readers_.reserve(readers);
    for (std::size_t i = 0; i < readers; ++i) readers_.emplace_back([this] { readEach(); });
}

PointNameReads::~PointNameReads()
{
    stop();
}

void PointNameReads::stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        // Flag and set change under one lock: a reader that has not yet registered its socket sees
        // the flag and gives up, and one that has is found here.
        for (bacnet::UdpSocket* socket : reading_) socket->shutdownReceive();
    }
    // Joined without the mutex, which the readers still need to take their sockets out of the set.
    for (std::thread& reader : readers_)
        if (reader.joinable()) reader.join();
}

void PointNameReads::readEach()
{
    for (;;) {
        std::string address;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_ || next_ == addresses_.size()) return;
            address = addresses_[next_++];
        }
        readOne(address);
    }
}

void PointNameReads::readOne(const std::string& address)
{
    PointNames names;
    try {
        const bacnet::DeviceAddress device = bacnet::parseDeviceAddress(address);
        bacnet::UdpSocket socket(pointNamesSocketAddress(device));
        // Known to stop() while it is read, also when the read throws.
        struct Reading {
            PointNameReads& reads;
            bacnet::UdpSocket& socket;
            ~Reading()
            {
                std::lock_guard<std::mutex> lock(reads.mutex_);
                reads.reading_.erase(&socket);
            }
        };
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_) return;
            reading_.insert(&socket);
        }
        // Declared after socket, so it is destroyed first and the set holds no pointer to a
        // destroyed socket.
        const Reading reading{*this, socket};
        names = readPointNames(socket, device, timeout_);
    } catch (const std::exception& error) {
        names = unreadPointNames(error.what());
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A read cut short by stop() looks like a device that did not answer, so its result is
        // dropped.
        if (stopping_) return;
    }
    onRead_(address, names);
}

}  // namespace ktohost
