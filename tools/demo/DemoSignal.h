// A few seconds of program-like material for demonstrations and measurements: drum hits, short
// bursts, a bass line, sustained loud chords and quiet passages, the same on every run.
#pragma once

#include <algorithm>

namespace DemoSignal
{
    /** How many frames the material lasts at a rate: none for a length below zero. */
    int lengthInFrames (double sampleRateHz, double lengthSeconds);

    /** Writes the material from its start into one or more channels: the left side into the
        first, the right side into every further one.
    */
    void fill (double sampleRateHz, float* const* channels, int numChannels, int numFrames);

    /** The material in a new buffer of the caller's framework (juce::AudioBuffer<float>), with at
        least one channel. A template, so that this library needs no framework build of its own and
        serves the plug-in's and the host's alike.
    */
    template <typename Buffer>
    Buffer generate (double sampleRateHz, double lengthSeconds, int numChannels)
    {
        Buffer buffer (std::max (1, numChannels), lengthInFrames (sampleRateHz, lengthSeconds));
        fill (sampleRateHz, buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples());
        return buffer;
    }
}
