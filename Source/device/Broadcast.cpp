#include "device/Broadcast.h"

Broadcast::Broadcast (const std::string& shortName, GlobalData* data)
    : globalData (data), deviceShortName (shortName)
{
}
