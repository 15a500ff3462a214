// The host state as a host hands it back to the processor.
#include "KnobDocumentCheck.h"
#include "presets/HostStateBlob.h"

#include <cstddef>
#include <cstdint>
#include <limits>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > static_cast<std::size_t> (std::numeric_limits<int>::max()))
        return 0;
    if (const auto root = HostStateBlob::Parse (data, static_cast<int> (size)))
        CheckKnobDocument (*root);
    return 0;
}
