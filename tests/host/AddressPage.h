#pragma once

#include <juce_graphics/juce_graphics.h>

namespace quell::hosttest
{
// Where the address page has its four fields and "Ok", in the window's pixels at the
// default size.
inline const juce::Point<int> addressFields[] = { { 335, 220 }, { 401, 220 }, { 467, 220 }, { 533, 220 } };
inline const juce::Point<int> okButton { 604, 220 };
} // namespace quell::hosttest
