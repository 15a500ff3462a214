#pragma once

#include <string>
#include <utility>

#include "presets/PresetFileActions.h"
#include "presets/PresetPageDialogs.h"

// What the columns and name labels of one preset page use besides its state record:
// the file actions and the dialogs. The page owns it and outlives its columns.
struct PresetPageTools
{
    explicit PresetPageTools (std::string logModule) : fileActions (std::move (logModule)) {}

    PresetFileActions fileActions;
    PresetPageDialogs dialogs;
};
