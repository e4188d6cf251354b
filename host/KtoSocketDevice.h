/*
 * Adds the socket side to a virtual device: received bytes and connection events come in through
 * virtual calls, and outgoing data funnels into the two SendSocketData overloads that name a
 * descriptor.
 */
#pragma once

#include <string>
#include <vector>

#include <boost/asio/buffer.hpp>

#include "KtoVDevice.h"

// A host device that talks to its equipment over a socket owned by the host.
class __attribute__((visibility("default"))) KtoSocketDevice : public KtoVDevice {
public:
    KtoSocketDevice();
    ~KtoSocketDevice() override;

    virtual int process(int fd, unsigned char* data, int len);
    virtual int process_data(int fd, unsigned char* data, int len);
    virtual void OnConnected(int fd);
    virtual int RefreshStatus();
    virtual int StartSocket(const std::string& address, unsigned short port);
    virtual void CloseSocket(int fd);
    // Delegates to the virtual overload that takes a descriptor, so overriding that one also
    // redirects this call; until socketFd_ is assigned it passes -1.
    virtual int SendSocketData(const unsigned char* data, unsigned int len)
    {
        return SendSocketData(socketFd_, data, len);
    }
    virtual int SendSocketData(int fd, const unsigned char* data, unsigned int len);
    virtual int SendSocketData(const std::vector<boost::asio::const_buffer>& buffers)
    {
        return SendSocketData(socketFd_, buffers);
    }
    virtual int SendSocketData(int fd, const std::vector<boost::asio::const_buffer>& buffers);

    int socketFd_ = -1;
    std::string peerAddress_;
    bool socketOption_ = false;
};
