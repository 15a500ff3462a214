#include "dialogs/MousePopUpMenue.h"

MousePopUpMenue::MousePopUpMenue (GlobalData* data, const GlobalSettings* settings)
    : globalData (data), globalSettings (settings)
{
}

MousePopUpMenue::~MousePopUpMenue() = default;
