#pragma once

// The socket calls the emulator makes, for Linux and for Windows (where the Windows test
// suite runs it under wine). A socket is an int on both: Winsock's handles are small
// numbers that fit one.
#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#endif

#include <cstddef>
#include <string>

namespace emulator
{
#if defined(_WIN32)
using PollEntry = WSAPOLLFD;
#else
using PollEntry = pollfd;
#endif

constexpr int invalidSocket = -1;

// Starts the system's socket layer (Winsock) once; true when it is usable.
bool StartSockets();

// A non-blocking socket of the type (SOCK_DGRAM, SOCK_STREAM) that no child inherits.
int OpenSocket (int type);
void CloseSocket (int socket);
bool SetFlag (int socket, int level, int option);

// What the last failed socket call of this thread says.
int LastSocketError();
bool WouldBlock (int error);
std::string SocketErrorText (int error);

PollEntry Watch (int socket, short events);
// Waits for the entries; interrupted waits count as time-outs.
int PollSockets (PollEntry* entries, std::size_t count, int timeoutMs);

// The next connection, non-blocking; invalidSocket when none waits.
int AcceptConnection (int listener, sockaddr_in& peer);
// The bytes waiting, without blocking: a count, 0 when the peer closed, -1 on an error.
long ReceiveBytes (int socket, char* buffer, std::size_t size);
// Sends without blocking and without SIGPIPE: a count or -1.
long SendBytes (int socket, const char* data, std::size_t size);
long SendBytesTo (int socket, const char* data, std::size_t size, const sockaddr_in& target);
void ShutdownSending (int socket);
// One datagram without blocking, with its sender: a count, or -1.
long ReceiveDatagram (int socket, char* buffer, std::size_t size, sockaddr_in& sender);

// Asks for the destination address of every datagram ReceiveWithDestination returns.
bool ReportDestinations (int socket);
// One datagram without blocking, with its sender and the address it was sent to (the
// destination stays as it was when the system names none): a count, or -1.
long ReceiveWithDestination (int socket, char* buffer, std::size_t size, sockaddr_in& sender, in_addr& destination,
                             bool& destinationKnown);
} // namespace emulator
