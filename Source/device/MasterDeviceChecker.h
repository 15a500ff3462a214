#pragma once

#include <JuceHeader.h>

class Broadcast;
class GlobalData;
class TCPIP;

// The master's periodic network scan. The scan itself comes with the instance work.
class MasterDeviceChecker : public juce::Timer
{
public:
    MasterDeviceChecker (GlobalData* globalData, TCPIP* tcpip, Broadcast* broadcast);
    ~MasterDeviceChecker() override;

    void timerCallback() override;

private:
    GlobalData* globalData;
    TCPIP* tcpip;
    Broadcast* broadcast;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MasterDeviceChecker)
};
