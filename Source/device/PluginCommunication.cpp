#include "device/PluginCommunication.h"

PluginCommunication::PluginCommunication (GlobalData* data, TCPIP* client, SafeAndLoad* files, const GlobalSettings* settings)
    : globalData (data), globalSettings (settings), tcpip (client), safeAndLoad (files)
{
}

PluginCommunication::~PluginCommunication() { stopTimer(); }

void PluginCommunication::timerCallback() {}
