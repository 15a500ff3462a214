/*
 * Sends numbered noise datagrams from a socket bound to the from address on a system-chosen port.
 * SendBurst opens its own socket for one fixed burst and closes it on return. Start first stops
 * any running flood, opens the member socket, then sends from a thread about once a millisecond
 * until stopRequested is set. Stop, also run by the destructor, joins before closing the socket.
 */
#include "DatagramFlood.h"

#include "Sockets.h"

#include <chrono>

namespace emulator
{
DatagramFlood::~DatagramFlood() { Stop(); }

std::string DatagramFlood::Noise (int number) { return "flood " + std::to_string (number); }

bool DatagramFlood::SendBurst (in_addr from, in_addr to, int port, int datagrams, std::string& error)
{
    const auto sender = OpenUdpSocket (from, 0, false, error);
    if (! sender.IsValid())
        return false;
    for (int number = 0; number < datagrams; ++number)
        SendDatagram (sender.Get(), Noise (number), to, port);
    return true;
}

bool DatagramFlood::Start (in_addr from, in_addr to, int port, std::string& error)
{
    Stop();
    socket = OpenUdpSocket (from, 0, false, error);
    if (! socket.IsValid())
        return false;
    stopRequested = false;
    thread = std::thread (
        [this, to, port]
        {
            // The number only distinguishes the datagrams; after a restart it begins again at 0.
            for (int number = 0; ! stopRequested; ++number)
            {
                SendDatagram (socket.Get(), Noise (number), to, port);
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        });
    return true;
}

void DatagramFlood::Stop()
{
    stopRequested = true;
    if (thread.joinable())
        thread.join();
    // The socket is closed only after the join, so the thread never sends on a closed descriptor.
    socket.Reset();
}
} // namespace emulator
