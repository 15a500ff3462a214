#pragma once

#include <fstream>
#include <optional>
#include <sstream>
#include <string>

// The process's resident memory (VmRSS of /proc/self/status) in KiB; empty where it cannot be read.
inline std::optional<long> ResidentKib()
{
    std::ifstream status ("/proc/self/status");
    for (std::string line; std::getline (status, line);)
        if (line.rfind ("VmRSS:", 0) == 0)
        {
            std::istringstream fields (line.substr (6));
            long kib = 0;
            if (fields >> kib)
                return kib;
        }
    return std::nullopt;
}
