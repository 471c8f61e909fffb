// The compressor's arithmetic written out plainly, frame by frame: the trusted reference that the
// optimised engine must match bit for bit, also measured by the benchmarks as the baseline.
#pragma once

#include <processor/Tarsel.h>

namespace ReferenceEngine
{
    /** Does exactly what Tarsel::compressBlock does to the buffer and to the processor's engine
        members and meters, with nothing cached and nothing skipped: every control smoothed, all
        three envelope coefficients, the logarithm and the power evaluated on every frame.
    */
    void compressBlock (Tarsel& engine, juce::AudioBuffer<float>& buffer, bool forceBypass) noexcept;
}
