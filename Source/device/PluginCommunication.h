#pragma once

#include <JuceHeader.h>

#include <mutex>

class GlobalData;
class GlobalSettings;
class SafeAndLoad;
class TCPIP;

// This instance's side of the mailbox that the instances of one module share.
// Registration and the master/slave messages come with the instance work.
class PluginCommunication : public juce::Timer
{
public:
    PluginCommunication (GlobalData* globalData, TCPIP* tcpip, SafeAndLoad* safeAndLoad, const GlobalSettings* globalSettings);
    ~PluginCommunication() override;

    void timerCallback() override;

private:
    bool freeAddressesOffered = false;
    GlobalData* globalData;
    const GlobalSettings* globalSettings;
    TCPIP* tcpip;
    SafeAndLoad* safeAndLoad;
    std::mutex postLock;
    int instanceNumber = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginCommunication)
};
