#pragma once

class GlobalData;
class GlobalSettings;

// The update check that runs when the editor opens. The editor runs `calling` once on
// its "Call Home Thread" and joins that thread before it deletes this object.
class CallHome
{
public:
    CallHome (GlobalData* globalData, const GlobalSettings* globalSettings);
    ~CallHome();

    void calling();

private:
    [[maybe_unused]] GlobalData* globalData;
    [[maybe_unused]] const GlobalSettings* globalSettings;

    CallHome (const CallHome&) = delete;
    CallHome& operator= (const CallHome&) = delete;
};
