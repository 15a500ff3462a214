#pragma once

#include <cstdlib>
#include <cstring>

namespace quell::hosttest
{
// TODO(lead): set to true once the plug-in's editor draws its pages. Until then it
// paints one flat colour at one fixed size, so the checks that need the real pages (a
// picture of more than one colour, a window size that follows the "Size" setting, a
// picture that changes once the device is found) are skipped or left out, with a note.
// QUELL_EXPECT_EDITOR_PAGES=1 (or 0) in the environment overrides it for a trial run.
constexpr bool editorDrawsItsPagesByDefault = false;

inline bool editorDrawsItsPages()
{
    if (const auto* given = std::getenv ("QUELL_EXPECT_EDITOR_PAGES"); given != nullptr && *given != '\0')
        return std::strcmp (given, "0") != 0;

    return editorDrawsItsPagesByDefault;
}

// The note printed where a check waits for the real editor.
constexpr const char* pagesPendingNote = "left out until the editor draws its pages (tests/host/EditorExpectations.h)";
} // namespace quell::hosttest
