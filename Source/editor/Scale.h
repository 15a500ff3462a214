#pragma once

#include <cmath>

// The length of a base length k at UI scale s: k * s + k, truncated to whole
// pixels. Single precision on purpose, so every widget lands on the same pixel
// sizes as the layout that places it.
inline int ScaledLength (float k, float s) noexcept
{
    const float length = k * s + k;

    // A length that is not a number or lies below zero has nothing to draw; the
    // checks also keep the conversion to int defined.
    if (! std::isfinite (length) || length <= 0.0f)
        return 0;

    constexpr float largestLength = 1.0e6f;
    return static_cast<int> (length < largestLength ? length : largestLength);
}
