#pragma once

// The fuzz targets build the product's readers with the framework's core module alone
// (text, XML, files), compiled by clang with the fuzzer's sanitizers. A reader that needs
// more of the framework does not build here, which is the point.
#include <juce_core/juce_core.h>

#if ! DONT_SET_USING_JUCE_NAMESPACE
using namespace juce;
#endif
