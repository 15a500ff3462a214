#pragma once

#include <array>
#include <cstddef>
#include <string>

// The settings files' bytes as text, and the address of "IP.txt" as the editor shows it.
namespace SettingsText
{
// The text of a file's bytes as the framework reads a text file: UTF-16 after a byte-order
// mark, else UTF-8 without its mark, else Windows-1252; always UTF-8 out.
std::string FromFileBytes (const void* data, std::size_t size);

// The first four parts of an address between its dots, each character followed by a blank.
// With fewer than three dots the last part fills the octets after it too.
std::array<std::string, 4> DisplayOctets (const std::string& address);
} // namespace SettingsText
