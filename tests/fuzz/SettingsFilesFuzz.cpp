// The bytes of "IP.txt" and "GuiSettings.txt" as the plug-in loads them: the file's text,
// the address the HTTP client would use and the editor shows, and the five settings.
// What is loaded, saved and loaded again must stay as it is.
#include "FuzzRequire.h"
#include "core/GuiSettingsFile.h"
#include "core/SettingsText.h"
#include "device/DeviceProtocol.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

namespace
{
void ReadIpFile (const std::string& text)
{
    for (const auto& octet : SettingsText::DisplayOctets (text))
    {
        FUZZ_REQUIRE (octet.size() % 2 == 0);
        for (std::size_t i = 1; i < octet.size(); i += 2)
            FUZZ_REQUIRE (octet[i] == ' ');
    }

    // The client connects only to an address in its one strict form.
    if (const auto address = DeviceProtocol::ParseIpv4 (text))
        FUZZ_REQUIRE (std::to_string ((*address)[0]) + "." + std::to_string ((*address)[1]) + "." +
                          std::to_string ((*address)[2]) + "." + std::to_string ((*address)[3]) ==
                      text);
}

// The values a record holds after loading the text into a new one.
GuiSettingsFile::Values LoadIntoNewRecord (const std::string& text)
{
    const auto loaded = GuiSettingsFile::Parse (text);
    GuiSettingsFile::Values values;

    if (loaded.size)
    {
        FUZZ_REQUIRE (std::isfinite (*loaded.size) && *loaded.size >= 0.0f &&
                      *loaded.size <= GuiSettingsFile::highestSize);
        values.size = *loaded.size;
    }
    if (loaded.knobResolution)
    {
        FUZZ_REQUIRE (GuiSettingsFile::IsKnobResolution (*loaded.knobResolution) &&
                      std::floor (*loaded.knobResolution) == *loaded.knobResolution);
        values.knobResolution = *loaded.knobResolution;
    }
    if (loaded.serial)
        values.serial = *loaded.serial;
    if (loaded.fps && *loaded.fps >= 1 && *loaded.fps <= 1000)
        values.fps = *loaded.fps;
    values.zeroPreset = loaded.zeroPreset;
    return values;
}

void ReadGuiSettings (const std::string& text)
{
    const auto saved = GuiSettingsFile::Text (LoadIntoNewRecord (text));
    FUZZ_REQUIRE (GuiSettingsFile::Text (LoadIntoNewRecord (saved)) == saved);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto text = SettingsText::FromFileBytes (data, size);
    ReadIpFile (text);
    ReadGuiSettings (text);
    return 0;
}
