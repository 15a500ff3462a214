// A file chosen on the preset page, as the processor imports it.
#include "KnobDocumentCheck.h"
#include "presets/PresetFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (const auto root = PresetFile::Parse (data, size))
        CheckKnobDocument (*root);
    return 0;
}
