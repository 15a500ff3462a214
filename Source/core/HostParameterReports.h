#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <optional>

// Keeps the host's view of the plug-in's parameters in step when the plug-in's own value
// changes without the host asking (a load from the device, a knob turned on the panel,
// an input refresh, a preset opened in the browser). A host that keeps the values it is
// told (every VST3 host) would otherwise show and save stale values.
//
// A report is a plain value change, never a user's gesture. Hosts hand reported values
// back to the plug-in (a VST3 host as its next parameter change, the VST3 client at once
// through its edit controller); such an echo is recognised here, so that the plug-in does
// not take it for the host's own change and send it to the device.
class HostParameterReports
{
public:
    static constexpr int parameterCount = 16;

    using Send = std::function<void (int index, float value)>;

    HostParameterReports() noexcept;

    // Message thread. Reports the parameter's new value (normalised, as the host holds
    // it) unless the host already holds it. Until the host is ready the newest value
    // waits for Flush; once it is, it goes out through send at once.
    void Report (int index, float value, bool hostReady, const Send& send);

    // Message thread. Sends the reports that waited for the host to be ready.
    void Flush (const Send& send);

    // Any thread. Tells whether a value the host sets is the echo of the last report of
    // the parameter; any other value is the host's own, and the host holds it from now on.
    bool IsEcho (int index, float value) noexcept;

    // Any thread. The host set the value itself (a restore of its saved state): it holds
    // it, and nothing needs reporting.
    void HostHolds (int index, float value) noexcept;

private:
    static bool InRange (int index) noexcept { return index >= 0 && index < parameterCount; }

    // What the host holds as far as the plug-in knows: the start of every parameter (0),
    // the last value reported or the last value the host set.
    std::array<std::atomic<float>, parameterCount> held {};
    // The last value reported and not since replaced by one of the host's own; NaN: none.
    std::array<std::atomic<float>, parameterCount> reported;
    // Reports that wait for the host to be ready; message thread only.
    std::array<std::optional<float>, parameterCount> waiting {};
};
