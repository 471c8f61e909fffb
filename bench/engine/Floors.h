// The cheapest things a plug-in could do to a block, as floors for the engine's figures.
#pragma once

namespace Floors
{
    /** Copies the samples through unchanged. */
    void copy (const float* const* in, float* const* out, int numChannels, int numSamples) noexcept;

    /** Copies the samples through with one fixed gain applied. */
    void fixedGain (const float* const* in, float* const* out, int numChannels, int numSamples, float gain) noexcept;
}
