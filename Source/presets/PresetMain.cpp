#include "presets/PresetMain.h"

#include "core/GlobalData.h"

PresetMain::PresetMain (const GlobalSettings* settings, GlobalData* data)
    : globalSettings (settings), globalData (data), scale (data != nullptr ? data->GetSize() : 0.0f)
{
}

PresetMain::~PresetMain() = default;
