#pragma once

#include "FileDescriptor.h"

#include "SocketApi.h"

#include <atomic>
#include <string>
#include <thread>

namespace emulator
{
// Noise for a port: datagrams that no discovery rule accepts (no colon, no short name),
// sent from the device's address either as one burst or steadily until stopped.
class DatagramFlood
{
public:
    DatagramFlood() = default;
    ~DatagramFlood();
    DatagramFlood (const DatagramFlood&) = delete;
    DatagramFlood& operator= (const DatagramFlood&) = delete;

    static bool SendBurst (in_addr from, in_addr to, int port, int datagrams, std::string& error);

    // About one datagram a millisecond, so a listener never sees a quiet second.
    bool Start (in_addr from, in_addr to, int port, std::string& error);
    void Stop();

private:
    static std::string Noise (int number);

    FileDescriptor socket;
    std::atomic<bool> stopRequested { false };
    std::thread thread;
};
} // namespace emulator
