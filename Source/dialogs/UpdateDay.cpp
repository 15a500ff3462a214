/*
 * Reads and writes the stored day of the last automatic update check as "day:::year" text, and
 * gives today's local day so the once-a-day rule can compare the two.
 */
#include "dialogs/UpdateDay.h"

#include <ctime>

#include "core/Conversions.h"

namespace UpdateDay
{
bool Parse (const std::string& text, Day& day)
{
    const auto separator = text.find (":::");
    if (separator == std::string::npos)
        return false;

    // For example, "45:::124" gives day 45 and 124 years since 1900.
    day.dayOfYear = StringToInt (text.substr (0, separator));
    day.yearsSince1900 = StringToInt (text.substr (separator + 3));
    return true;
}

std::string Text (const Day& day) { return IntToString (day.dayOfYear) + ":::" + IntToString (day.yearsSince1900); }

bool IsLater (const Day& today, const Day& stored)
{
    return today.yearsSince1900 > stored.yearsSince1900 || today.dayOfYear > stored.dayOfYear;
}

Day Today()
{
    const std::time_t now = std::time (nullptr);
    std::tm local {};
#if defined(_WIN32)
    // localtime_s and localtime_r take their arguments in opposite order; both fill local rather
    // than a shared struct.
    localtime_s (&local, &now);
#else
    localtime_r (&now, &local);
#endif
    return { local.tm_yday, local.tm_year };
}
} // namespace UpdateDay
