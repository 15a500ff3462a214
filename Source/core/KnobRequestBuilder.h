#pragma once

#include <optional>
#include <string>
#include <vector>

// Writes the request texts that set device controls, and reads them back. "/knob?" C1 "/" V1
// "/" C2 "/" V2 ...: the first value with six significant digits, every further one
// truncated toward zero.
class KnobRequestBuilder
{
public:
    struct ControlValue
    {
        int control = 0;
        float value = 0.0f; // already in the control's own range
    };

    // Pairs in queue order; a control may appear twice. Non-finite values are left out,
    // the device must never read "nan" or "inf". Empty text when nothing is left.
    static std::string KnobRequest (const std::vector<ControlValue>& pairs);

    // The pairs a knob request text carries, exactly as KnobRequest would write them again;
    // empty for any other text, so a caller never rewrites a request it cannot reproduce.
    static std::optional<std::vector<ControlValue>> ReadKnobRequest (const std::string& text);

    // "/knob?7/" and the brightness truncated; empty for NaN.
    static std::optional<std::string> BrightnessRequest (float brightness);

    // "/balance?" and the balance with six significant digits; empty when not finite.
    static std::optional<std::string> BalanceRequest (float balance);
};
