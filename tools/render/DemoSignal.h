// A few seconds of program-like material for demonstrations and measurements: drum hits, short
// bursts, a bass line, sustained loud chords and quiet passages, the same on every run.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace DemoSignal
{
    juce::AudioBuffer<float> generate (double sampleRateHz, double lengthSeconds, int numChannels);
}
