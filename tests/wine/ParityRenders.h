// The renders tests/wine/run-tests.sh leaves for the Windows suite, made with the same input
// and settings through the Linux and the Windows render tool, and how two of them are compared.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace parity
{
    // The modules share every line of the engine and its own log10 and 10^x, so they render the same
    // samples; 1e-5 (-100 dBFS) is far below anything audible and far above the rounding noise the
    // C runtimes' functions would add.
    constexpr float toleranceLinear = 1.0e-5f;

    // The settings compress the input hard; an output this close to the input means the plug-in
    // did not process it, and two untouched copies must not pass for two matching compressors.
    constexpr float minimumChangeLinear = 0.05f;

    /** The folder holding input.wav, linux.wav, windows.wav and settings.txt; empty outside the script. */
    inline juce::File folder()
    {
        const auto name = juce::SystemStats::getEnvironmentVariable ("TARSEL_PARITY_DIR", {});
        return name.isEmpty() ? juce::File() : juce::File::getCurrentWorkingDirectory().getChildFile (name);
    }

    /** The render tool's arguments that set the plug-in's controls, one a line in settings.txt. */
    inline juce::StringArray settings()
    {
        juce::StringArray lines;
        folder().getChildFile ("settings.txt").readLines (lines);
        lines.removeEmptyStrings();
        return lines;
    }

    inline juce::AudioBuffer<float> readWav (const juce::File& file)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));

        if (reader == nullptr)
            return {};

        juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
        return buffer;
    }

    inline float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        float largest = 0.0f;

        for (int ch = 0; ch < a.getNumChannels(); ++ch)
            for (int i = 0; i < a.getNumSamples(); ++i)
                largest = std::max (largest, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));

        return largest;
    }
}
