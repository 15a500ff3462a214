#include "device/MasterDeviceChecker.h"

MasterDeviceChecker::MasterDeviceChecker (GlobalData* data, TCPIP* client, Broadcast* receiver)
    : globalData (data), tcpip (client), broadcast (receiver)
{
}

MasterDeviceChecker::~MasterDeviceChecker() { stopTimer(); }

void MasterDeviceChecker::timerCallback() {}
