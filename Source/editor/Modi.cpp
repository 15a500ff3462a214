/*
 * Gives every mode-name strip the fixed base size 154 by 15.
 */
#include "editor/Modi.h"

Modi::Modi() : FixedSizePicture (154.0f, 15.0f) {}

Modi::~Modi() = default;
