#pragma once

#include <string_view>

// The framework's text class takes UTF-8 bytes as they are, and its walk over a text trusts
// every lead byte: a sequence cut off at the end of the text steps past its terminator.
// Bytes from outside go into a text only when they are well-formed.
namespace Utf8
{
// No stray or missing continuation bytes, no overlong forms, no surrogates, nothing above
// U+10FFFF. A zero byte is a character like any other.
bool IsWellFormed (std::string_view bytes) noexcept;
} // namespace Utf8
