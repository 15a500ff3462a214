#pragma once

#include <cstddef>
#include <string>

// The update server's side of the update check: the request path it is asked and the
// reading of its reply. Plain text in, plain values out, so every case can be tried
// without a server.
namespace UpdateReply
{
// A reply longer than this is not an answer of the update server; it is dropped unread.
constexpr std::size_t maxReplyBytes = 64 * 1024;

enum class Kind
{
    noInformation, // the reply holds "404" somewhere
    cannotCut,     // the colons the cutting needs are missing, or the path starts past the end
    cut            // read: see update and downloadPath
};

struct Reading
{
    Kind kind = Kind::cannotCut;
    bool update = false;
    std::string downloadPath;
};

// Reads the reply body (taken up to its first zero character):
// - any "404" in it means the server has no information;
// - R1 is the text after the first "," (all of it without one), and must hold a ":";
// - the update flag is the text of R1 from its first ":" on, as many characters long as
//   the position of R1's first "," (to the end without one); "true" in it means an update;
// - R2 is the text of R1 after its first ","; the download path starts 2 characters after
//   R2's first ":" and ends before R2's last double quote (the rest of R2 when that end
//   comes before the start or past the end of R2).
Reading Cut (const std::string& reply);

// The serial as the request carries it: from its fourth character on, at most 20
// characters; every character but letters, digits, "-" and "_" percent-encoded, so a
// serial can only ever name one path segment. Serials of up to three characters give "".
std::string SerialPart (const std::string& serial);

// "/Plugin/Windows/" + serial part + "/" + version.
std::string RequestPath (const std::string& serial, const std::string& version);

// A download path that can only name a page on the maker's own host: empty, or starting
// with "/", with no "//", "@", "\", ":" (no scheme, no port), quotes, angle brackets,
// blanks or control characters.
bool IsSafeDownloadPath (const std::string& path);
} // namespace UpdateReply
