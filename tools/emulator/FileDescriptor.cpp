/*
 * Implements single ownership of a socket number: destruction and Reset close it through
 * CloseSocket, and a move hands it over, leaving -1 in the source.
 */
#include "FileDescriptor.h"

#include "SocketApi.h"

namespace emulator
{
FileDescriptor::~FileDescriptor() { Reset(); }

FileDescriptor::FileDescriptor (FileDescriptor&& other) noexcept : descriptor (other.descriptor)
{
    other.descriptor = -1;
}

FileDescriptor& FileDescriptor::operator= (FileDescriptor&& other) noexcept
{
    // Without this check a self-move would close the socket this object still holds.
    if (this != &other)
    {
        Reset (other.descriptor);
        other.descriptor = -1;
    }
    return *this;
}

void FileDescriptor::Reset (int replacement) noexcept
{
    if (descriptor >= 0)
        CloseSocket (descriptor);
    descriptor = replacement;
}
} // namespace emulator
