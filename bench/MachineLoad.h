#pragma once

#include <fstream>
#include <sstream>
#include <string>

// The whole machine's CPU times from /proc/stat (all cores, in clock ticks): how busy the
// machine was, and how much time the hypervisor took, while a figure was measured. Both
// show what of a figure's tail is the machine's rather than the plug-in's.
struct MachineCpuTimes
{
    long long busy = 0, idle = 0, steal = 0;

    static MachineCpuTimes Now()
    {
        std::ifstream stat ("/proc/stat");
        std::string line;
        std::getline (stat, line);
        std::istringstream fields (line);
        std::string cpu;
        long long user = 0, nice = 0, system = 0, idleTicks = 0, iowait = 0, irq = 0, softirq = 0, stolen = 0;
        fields >> cpu >> user >> nice >> system >> idleTicks >> iowait >> irq >> softirq >> stolen;
        return { user + nice + system + irq + softirq, idleTicks + iowait, stolen };
    }

    struct Shares
    {
        double busy = 0.0, steal = 0.0; // of all cores' time
    };

    static Shares Between (const MachineCpuTimes& start, const MachineCpuTimes& end)
    {
        const auto busy = end.busy - start.busy, idle = end.idle - start.idle, steal = end.steal - start.steal;
        const auto total = static_cast<double> (busy + idle + steal);
        if (total <= 0.0)
            return {};
        return { static_cast<double> (busy) / total, static_cast<double> (steal) / total };
    }
};
