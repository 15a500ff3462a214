/*
 * Handles preset files on disk. Format fixes the text settings, and Write saves through a hidden
 * temporary file beside the target that is then renamed over it. Read loads the bytes of a file no
 * larger than largestFile. Parse cuts the text at the first zero byte, finds "<Root>", and gives
 * the rest to the strict XML parser.
 */
#include "presets/PresetFile.h"

#include <cstdio>
#include <string_view>

#include "presets/XmlText.h"

juce::XmlElement::TextFormat PresetFile::Format()
{
    juce::XmlElement::TextFormat format;
    format.dtd = {};
    format.addDefaultHeader = true;
    format.customEncoding = "UTF-8";
    format.lineWrapLength = 5000;
    format.newLineChars = "\r\n";
    return format;
}

bool PresetFile::Write (const juce::XmlElement& document, const juce::File& file, juce::String& whyNot)
{
    // A default-constructed File has no path, so there is nothing to write to.
    if (file == juce::File())
    {
        whyNot = "no file named";
        return false;
    }

    if (file.isDirectory())
    {
        whyNot = "the path names a folder: " + file.getFullPathName();
        return false;
    }

    // Deletes the temporary file on every way out that does not rename it.
    const juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);

    {
        // The stream lives in its own scope, so it is closed before the rename below.
        juce::FileOutputStream out (temporary.getFile());

        if (! out.openedOk())
        {
            whyNot =
                "cannot create " + temporary.getFile().getFullPathName() + ": " + out.getStatus().getErrorMessage();
            return false;
        }

        document.writeTo (out, Format());
        // Flushed before the status check, so errors from buffered writes are seen here rather
        // than lost.
        out.flush();

        if (out.getStatus().failed())
        {
            whyNot = "cannot write " + temporary.getFile().getFullPathName() + ": " + out.getStatus().getErrorMessage();
            return false;
        }
    }

#if JUCE_WINDOWS
    const bool renamed = temporary.getFile().moveFileTo (file);
#else
    // rename replaces an existing preset in one step: a reader sees the old or the new file.
    const bool renamed =
        std::rename (temporary.getFile().getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()) == 0;
#endif

    // On failure the TemporaryFile destructor removes the temporary, and the target is left as it
    // was.
    if (! renamed)
    {
        whyNot = "cannot rename " + temporary.getFile().getFullPathName() + " to " + file.getFullPathName();
        return false;
    }

    return true;
}

std::unique_ptr<juce::XmlElement> PresetFile::Parse (const void* data, std::size_t size)
{
    if (data == nullptr)
        return nullptr;

    std::string_view text (static_cast<const char*> (data), size);
    // find returns npos when there is no zero byte, and substr then keeps the whole text.
    text = text.substr (0, text.find ('\0'));

    // The search below starts at index 1, so a text shorter than 2 characters cannot hold a
    // document there.
    if (text.size() < 2)
        return nullptr;

    // Whatever comes before "<Root>" is dropped. For example, in "<?xml ...?>\r\n<Root>...",
    // parsing starts at "<Root>".
    const auto start = text.find ("<Root>", 1);

    if (start == std::string_view::npos)
        return nullptr;

    return XmlText::Parse (text.substr (start));
}

std::unique_ptr<juce::XmlElement> PresetFile::Read (const juce::File& file)
{
    juce::MemoryBlock bytes;

    // Checks are short-circuited, so the size is known to be within the limit before any bytes are
    // loaded.
    if (file == juce::File() || ! file.existsAsFile() || file.getSize() > largestFile || ! file.loadFileAsData (bytes))
        return nullptr;

    return Parse (bytes.getData(), bytes.getSize());
}
