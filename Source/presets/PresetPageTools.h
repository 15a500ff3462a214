#pragma once

#include <functional>
#include <string>
#include <utility>

#include "presets/PresetFileActions.h"
#include "presets/PresetPageDialogs.h"
#include "presets/PresetPictures.h"

// What the columns and name labels of one preset page use besides its state record:
// the file actions, the dialogs and the pictures. The page owns it and outlives its columns.
struct PresetPageTools
{
    PresetPageTools (std::string logModule, std::function<void()> onPicturesReady)
        : fileActions (std::move (logModule)), pictures (std::move (onPicturesReady))
    {
    }

    PresetFileActions fileActions;
    PresetPageDialogs dialogs;
    PresetPictures pictures;
};
