#pragma once

// The built modules that the host tests load, named by the build, and the audio
// settings every hosted instance is created with.
#ifndef QUELL_VST3_ARTEFACT
#error "QUELL_VST3_ARTEFACT must name the built .vst3 bundle"
#endif
#ifndef QUELL_VST2_ARTEFACT
#error "QUELL_VST2_ARTEFACT must name the built VST 2 .so"
#endif

namespace quell::hosttest
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
} // namespace quell::hosttest
