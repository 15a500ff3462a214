#pragma once

#include "editor/FixedSizePicture.h"

// A meter face, an address face or the sad-face picture. It always draws at the
// meter-face size, so the square sad face comes out squeezed like the faces it replaces.
class MeterImages : public FixedSizePicture
{
public:
    MeterImages();
    ~MeterImages() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterImages)
};
