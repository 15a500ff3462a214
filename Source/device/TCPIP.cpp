#include "device/TCPIP.h"

TCPIP::TCPIP (GlobalData* data, SafeAndLoad* files, const GlobalSettings* settings)
    : safeAndLoad (files), globalData (data), globalSettings (settings)
{
}
