#pragma once

#include <cstdio>

#include "bacnet/protocol.h"

// Prints one packet as a text2pcap hex dump: 16 octets a line, each line
// led by its offset from 0000.
inline void printText2pcapDump(const bacnet::Bytes& bytes)
{
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i % 16 == 0) std::printf("%s%06zx ", i ? "\n" : "", i);
        std::printf(" %02x", bytes[i]);
    }
    std::printf("\n");
}
