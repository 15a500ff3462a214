/*
 * Tracks per parameter what the host holds, the last value reported and any report still waiting.
 * Report records the value, skips a repeat, and either sends it or parks it until Flush. IsEcho
 * and HostHolds recognise values coming back from the host. A NaN in reported compares unequal to
 * everything, so with no report outstanding every host value counts as the host's own.
 */
#include "core/HostParameterReports.h"

#include <limits>
#include <utility>

HostParameterReports::HostParameterReports() noexcept
{
    // NaN means no report yet, so IsEcho answers false for any value.
    for (auto& value : reported)
        value.store (std::numeric_limits<float>::quiet_NaN());
}

void HostParameterReports::Report (int index, float value, bool hostReady, const Send& send)
{
    if (! InRange (index))
        return;

    const auto i = static_cast<size_t> (index);

    // Set before the host hears it: the VST3 client hands the value back at once.
    reported[i] = value;

    // The exchange stores the new value and returns the old one; a repeat sends nothing unless an
    // older report still waits, which this one then replaces or sends.
    if (held[i].exchange (value) == value && ! waiting[i].has_value())
        return;

    if (! hostReady)
    {
        waiting[i] = value; // the newest value is what the host needs
        return;
    }

    // Cleared first so Flush cannot send the same value again.
    waiting[i].reset();
    send (index, value);
}

void HostParameterReports::Flush (const Send& send)
{
    for (size_t i = 0; i < waiting.size(); ++i)
        if (const auto value = std::exchange (waiting[i], std::nullopt))
            send (static_cast<int> (i), *value);
}

bool HostParameterReports::IsEcho (int index, float value) noexcept
{
    if (! InRange (index))
        return false;

    const auto i = static_cast<size_t> (index);

    // An exact float compare: the host must hand back the very value reported.
    if (reported[i].load() == value)
        return true;

    reported[i] = std::numeric_limits<float>::quiet_NaN();
    held[i] = value;
    return false;
}

void HostParameterReports::HostHolds (int index, float value) noexcept
{
    if (! InRange (index))
        return;

    const auto i = static_cast<size_t> (index);
    reported[i] = std::numeric_limits<float>::quiet_NaN();
    held[i] = value;
}
