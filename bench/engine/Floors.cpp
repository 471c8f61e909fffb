// The floor loops, in a file of their own so the compiler cannot fold them into the benchmark loop.
#include "Floors.h"

namespace Floors
{
    void copy (const float* const* in, float* const* out, int numChannels, int numSamples) noexcept
    {
        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < numSamples; ++i)
                out[ch][i] = in[ch][i];
    }

    void fixedGain (const float* const* in, float* const* out, int numChannels, int numSamples, float gain) noexcept
    {
        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < numSamples; ++i)
                out[ch][i] = in[ch][i] * gain;
    }
}
