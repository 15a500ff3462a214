#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>

// Bytes that end right where a page the process may not touch begins: a reader that looks
// even one byte past their end crashes at once, instead of reading whatever follows.
class GuardPageBytes
{
public:
    explicit GuardPageBytes (const std::string& bytes)
        : pageSize (static_cast<std::size_t> (::sysconf (_SC_PAGESIZE))), size (bytes.size())
    {
        const auto pages = (size + pageSize - 1) / pageSize + 1;
        mappedSize = pages * pageSize;
        mapped = ::mmap (nullptr, mappedSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
        {
            mapped = nullptr;
            return;
        }
        auto* guard = static_cast<char*> (mapped) + mappedSize - pageSize;
        ::mprotect (guard, pageSize, PROT_NONE);
        start = guard - size;
        std::memcpy (start, bytes.data(), size);
    }

    ~GuardPageBytes()
    {
        if (mapped != nullptr)
            ::munmap (mapped, mappedSize);
    }

    GuardPageBytes (const GuardPageBytes&) = delete;
    GuardPageBytes& operator= (const GuardPageBytes&) = delete;

    bool Available() const noexcept { return mapped != nullptr; }
    const char* Data() const noexcept { return start; }
    std::size_t Size() const noexcept { return size; }

private:
    std::size_t pageSize;
    std::size_t size;
    std::size_t mappedSize = 0;
    void* mapped = nullptr;
    char* start = nullptr;
};
