#include "presets/PresetNameRules.h"

namespace
{
#if JUCE_WINDOWS
// Without the long-path prefix, which the framework does not add.
constexpr int longestPath = 259;
#else
constexpr int longestPath = 4095;
#endif

int PathLength (const juce::String& path)
{
#if JUCE_WINDOWS
    return static_cast<int> (path.toUTF16().length());
#else
    return static_cast<int> (path.getNumBytesAsUTF8());
#endif
}

bool HasControlCharacter (const juce::String& name)
{
    for (auto character : name)
        if (character < 0x20 || character == 0x7f)
            return true;

    return false;
}
} // namespace

bool PresetNameRules::IsReservedDeviceName (const juce::String& name)
{
    // Windows takes these as devices whatever follows the first dot, and ignores blanks
    // before it: "con.fxb" and "Con .fxb" are the console.
    const auto stem = name.upToFirstOccurrenceOf (".", false, false).trimEnd().toUpperCase();

    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL" || stem == "CONIN$" || stem == "CONOUT$")
        return true;

    if (stem.length() == 4 && (stem.startsWith ("COM") || stem.startsWith ("LPT")))
    {
        const auto last = stem.getLastCharacter();
        return juce::CharacterFunctions::isDigit (last) || last == 0xb9 || last == 0xb2 || last == 0xb3;
    }

    return false;
}

juce::String PresetNameRules::WhyRefused (const juce::String& name)
{
    if (name.trim().isEmpty())
        return "The name is empty.";

    if (name.containsAnyOf ("/\\"))
        return "A name cannot hold / or \\.";

    if (name.containsAnyOf (":*?\"<>|"))
        return "A name cannot hold any of : * ? \" < > |.";

    if (HasControlCharacter (name))
        return "A name cannot hold control characters.";

    if (name.startsWithChar ('.'))
        return "A name cannot begin with a dot.";

    if (name.endsWithChar ('.') || name.endsWithChar (' '))
        return "A name cannot end with a dot or a blank.";

    if (IsReservedDeviceName (name))
        return "\"" + name.upToFirstOccurrenceOf (".", false, false).trimEnd() +
               "\" is a name the system keeps for itself.";

    // The byte count is the stricter limit, and the one a Linux or macOS file system applies.
    if (static_cast<int> (name.getNumBytesAsUTF8()) > longestName)
        return "The name is too long.";

    return {};
}

juce::String PresetNameRules::WhyRefused (const juce::File& folder, const juce::String& name)
{
    if (auto why = WhyRefused (name); why.isNotEmpty())
        return why;

    if (folder == juce::File())
        return "There is no folder to put it in.";

    if (PathLength (folder.getChildFile (name).getFullPathName()) > longestPath)
        return "The name is too long for a file this deep in the presets folder.";

    return {};
}
