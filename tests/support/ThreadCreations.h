#pragma once

#include <cstdint>

// Counts the threads this process creates, whoever creates them: the program defines
// pthread_create itself, counts and hands the call on. Code loaded later (a plug-in
// module) finds the program's definition first, as long as the program exports it
// (see the CMake function quell_count_thread_creations).
namespace ThreadCreations
{
// Threads created since the process started.
std::uint64_t Count() noexcept;
} // namespace ThreadCreations
