// The compressor's arithmetic written out plainly, frame by frame: the trusted reference for the
// optimised engine, also measured by the benchmarks as the baseline.
#pragma once

#include <processor/Tarsel.h>

namespace ReferenceEngine
{
    /** Does what Tarsel::compressBlock does to the buffer and to the processor's engine members
        and meters, with nothing cached and nothing skipped: every control smoothed, all three
        envelope coefficients, the logarithm and the power evaluated on every frame, the last two
        with the platform's log10f and powf.
    */
    void compressBlock (Tarsel& engine, juce::AudioBuffer<float>& buffer, bool forceBypass) noexcept;

    /** The same with the engine's own logarithm and power, which the engine must match bit for bit. */
    void compressBlockWithEngineMath (Tarsel& engine, juce::AudioBuffer<float>& buffer, bool forceBypass) noexcept;
}
