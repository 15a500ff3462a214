#pragma once

// The built modules that the host tests load, named by the build, the audio settings
// every hosted instance is created with, and the two formats as a test parameter.
#ifndef QUELL_VST3_ARTEFACT
#error "QUELL_VST3_ARTEFACT must name the built .vst3 bundle"
#endif
#ifndef QUELL_VST2_ARTEFACT
#error "QUELL_VST2_ARTEFACT must name the built VST 2 .so"
#endif

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace quell::hosttest
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

struct FormatCase
{
    const char* label;
    const char* artefact;
};

inline void PrintTo (const FormatCase& format, std::ostream* out) { *out << format.label; }

inline const FormatCase formats[] = { { "VST3", QUELL_VST3_ARTEFACT }, { "VST2", QUELL_VST2_ARTEFACT } };

inline std::string formatName (const testing::TestParamInfo<FormatCase>& info) { return info.param.label; }
} // namespace quell::hosttest
