/*
 * Gives every meter picture the fixed base size 154 by 89.
 */
#include "editor/MeterImages.h"

MeterImages::MeterImages() : FixedSizePicture (154.0f, 89.0f) {}

MeterImages::~MeterImages() = default;
