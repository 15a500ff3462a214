// A reply of the update server as the update check cuts it, and the download page it
// would then offer.
#include "FuzzRequire.h"
#include "dialogs/UpdateReply.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const std::string reply (reinterpret_cast<const char*> (data), size);
    const auto text = reply.substr (0, reply.find ('\0'));
    const auto reading = UpdateReply::Cut (reply);

    if (reading.kind == UpdateReply::Kind::noInformation)
        FUZZ_REQUIRE (text.find ("404") != std::string::npos);

    if (reading.kind == UpdateReply::Kind::cut)
    {
        FUZZ_REQUIRE (text.find ("404") == std::string::npos);
        // The path is a piece of the reply, never more.
        FUZZ_REQUIRE (text.find (reading.downloadPath) != std::string::npos);
        FUZZ_REQUIRE (! reading.update || text.find ("true") != std::string::npos);
    }

    // A path that passes can only name a page on the maker's host.
    if (UpdateReply::IsSafeDownloadPath (reading.downloadPath) && ! reading.downloadPath.empty())
    {
        FUZZ_REQUIRE (reading.downloadPath.front() == '/');
        FUZZ_REQUIRE (reading.downloadPath.find ("//") == std::string::npos);
        FUZZ_REQUIRE (reading.downloadPath.find_first_of ("@:\\") == std::string::npos);
    }

    // The serial side: one path segment, whatever the device named itself.
    const auto path = UpdateReply::RequestPath (text, "2_3_10");
    FUZZ_REQUIRE (path.rfind ("/Plugin/Windows/", 0) == 0);
    FUZZ_REQUIRE (path.find ('/', 16) == path.size() - 7);
    return 0;
}
