#include "dialogs/CallHome.h"

CallHome::CallHome (GlobalData* data, const GlobalSettings* settings) : globalData (data), globalSettings (settings) {}

CallHome::~CallHome() = default;

void CallHome::calling() {}
