// A processor under test, driven the way a host drives it, with helpers for steady signals.
#pragma once

#include <processor/Tarsel.h>

#include <cmath>
#include <functional>

struct ProcessorRig
{
    static constexpr double sampleRateHz = 48000.0;

    Tarsel processor;

    explicit ProcessorRig (double rateHz = sampleRateHz, int blockSize = 512)
    {
        processor.prepareToPlay (rateHz, blockSize);
    }

    /** Sets a parameter in its own units, as the host or an attachment would. */
    void set (const char* id, float plainValue)
    {
        auto* parameter = processor.apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    float raw (const char* id) const
    {
        return processor.apvts.getRawParameterValue (id)->load();
    }

    /** Runs numSamples frames of a signal through the processor in blocks, stereo unless told,
        and returns the output of the last frame (left channel).
    */
    float run (int numSamples, const std::function<float (int)>& signal, int numChannels = 2, int blockSize = 480)
    {
        juce::AudioBuffer<float> block (numChannels, blockSize);
        juce::MidiBuffer midi;
        float last = 0.0f;

        for (int done = 0; done < numSamples;)
        {
            const auto n = std::min (blockSize, numSamples - done);
            block.setSize (numChannels, n, false, false, true);

            for (int ch = 0; ch < numChannels; ++ch)
                for (int i = 0; i < n; ++i)
                    block.setSample (ch, i, signal (position + i));

            processor.processBlock (block, midi);
            last = block.getSample (0, n - 1);
            position += n;
            done += n;
        }

        return last;
    }

    float runSteady (double seconds, float level, int numChannels = 2)
    {
        return run (
            samples (seconds), [level] (int) { return level; }, numChannels);
    }

    static int samples (double seconds) { return (int) std::lround (seconds * sampleRateHz); }
    static float dbToGain (float db) { return std::pow (10.0f, db / 20.0f); }

    int position = 0;
};
