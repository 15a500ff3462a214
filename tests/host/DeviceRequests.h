#pragma once

#include "DeviceEmulator.h"

#include <string>
#include <vector>

namespace quell::hosttest
{
// The path of an HTTP request as the device received it ("GET /knob?7/55 HTTP/1.1...").
inline std::string pathOf (const std::string& request)
{
    const auto start = request.find (' ') + 1;
    return request.substr (start, request.find (' ', start) - start);
}

// The paths of every request the device has received, oldest first.
inline std::vector<std::string> requestPaths (const emulator::DeviceEmulator& device)
{
    std::vector<std::string> paths;
    for (const auto& request : device.Requests())
        paths.push_back (pathOf (request));
    return paths;
}
} // namespace quell::hosttest
