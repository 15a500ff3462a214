#pragma once

#include <string>

// The once-a-day rule of the automatic update check and the text of "UpdateSettings.ini":
// the day of the year (0 = 1 January), ":::", the years since 1900, no line end.
namespace UpdateDay
{
struct Day
{
    int dayOfYear = -1;
    int yearsSince1900 = -1;
};

// The file's text: each side of the first ":::" read as the C library's atoi reads it.
// False (day unchanged) when the text holds no ":::".
bool Parse (const std::string& text, Day& day);

std::string Text (const Day& day);

// Whether a check is due against the stored day: the year is later, or else the day of
// the year is (signed comparisons, as the file may hold anything).
bool IsLater (const Day& today, const Day& stored);

// Today in local time.
Day Today();
} // namespace UpdateDay
