/*
 * Sorts a copy of the samples once and reads the nearest-rank percentiles, the mean and the
 * extremes from it; an empty set gives a count of zero and every figure zero.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>
#include <vector>

// Order statistics of a set of samples (nearest rank), in the samples' own unit.
struct Percentiles
{
    std::size_t count = 0;
    double minimum = 0.0, p50 = 0.0, p95 = 0.0, p99 = 0.0, mean = 0.0, maximum = 0.0;

    static Percentiles Of (std::vector<double> samples)
    {
        Percentiles result;
        result.count = samples.size();
        if (samples.empty())
            return result;

        std::sort (samples.begin(), samples.end());
        const auto rank = [&samples] (double p)
        {
            // Nearest rank with 10 samples: p50 is ceil(5.0) = 5, the 5th smallest; p95 is
            // ceil(9.5) = 10, the largest. The clamp keeps the rank between 1 and the count.
            const auto index = static_cast<std::size_t> (std::ceil (p * static_cast<double> (samples.size())));
            return samples[std::clamp<std::size_t> (index, 1, samples.size()) - 1];
        };
        result.p50 = rank (0.50);
        result.p95 = rank (0.95);
        result.p99 = rank (0.99);
        result.mean = std::accumulate (samples.begin(), samples.end(), 0.0) / static_cast<double> (samples.size());
        result.minimum = samples.front();
        result.maximum = samples.back();
        return result;
    }
};
