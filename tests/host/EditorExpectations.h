#pragma once

#include <cstdlib>
#include <cstring>

#ifndef QUELL_EDITOR_DRAWS_PAGES_DEFAULT
#error "QUELL_EDITOR_DRAWS_PAGES_DEFAULT must be set by the build (the CMake option QUELL_EDITOR_DRAWS_PAGES)"
#endif

namespace quell::hosttest
{
// Whether the plug-in's editor draws its pages. Until it does, it paints one flat colour
// at one fixed size, so the checks that need the real pages (a picture of more than one
// colour, a window size that follows the "Size" setting) are skipped or left out with a
// note. Set by the CMake option QUELL_EDITOR_DRAWS_PAGES (tests/host/CMakeLists.txt);
// QUELL_EDITOR_DRAWS_PAGES=1 (or 0) in the environment overrides it for a trial run.
inline bool editorDrawsItsPages()
{
    if (const auto* given = std::getenv ("QUELL_EDITOR_DRAWS_PAGES"); given != nullptr && *given != '\0')
        return std::strcmp (given, "0") != 0;

    return QUELL_EDITOR_DRAWS_PAGES_DEFAULT != 0;
}

// The note printed where a check waits for the real editor.
constexpr const char* pagesPendingNote = "left out until the editor draws its pages (QUELL_EDITOR_DRAWS_PAGES)";
} // namespace quell::hosttest
