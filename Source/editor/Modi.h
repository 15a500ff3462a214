#pragma once

#include "editor/FixedSizePicture.h"

// The name strip of the device's current mode.
class Modi : public FixedSizePicture
{
public:
    Modi();
    ~Modi() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Modi)
};
