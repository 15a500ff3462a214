/*
 * A move-only holder of one socket number, with -1 meaning none. Copies are deleted so that two
 * holders never close the same socket, and Reset closes the current socket before taking the
 * replacement.
 */
#pragma once

namespace emulator
{
// Owns one socket (SocketApi.h) and closes it when it goes.
class FileDescriptor
{
public:
    FileDescriptor() = default;
    explicit FileDescriptor (int owned) noexcept : descriptor (owned) {}
    ~FileDescriptor();

    FileDescriptor (FileDescriptor&& other) noexcept;
    FileDescriptor& operator= (FileDescriptor&& other) noexcept;
    FileDescriptor (const FileDescriptor&) = delete;
    FileDescriptor& operator= (const FileDescriptor&) = delete;

    int Get() const noexcept { return descriptor; }
    bool IsValid() const noexcept { return descriptor >= 0; }
    void Reset (int replacement = -1) noexcept;

private:
    // Any negative value counts as empty, so IsValid, Reset and the destructor skip it.
    int descriptor = -1;
};
} // namespace emulator
