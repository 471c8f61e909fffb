// The Windows module's audio against the Linux module's. tests/windows/run-wine-tests.sh renders one
// input with the same settings through both builds of the render tool and module; they share every
// line of the engine, so they may differ only where the C runtimes round exp, log10 and pow.
#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <iostream>

namespace
{
    // The runtimes differ in last bits, which the engine's envelopes carry on for a while but
    // never grow: 1e-5 is -100 dBFS, far below anything audible and far above rounding noise.
    constexpr float toleranceLinear = 1.0e-5f;

    // The settings compress the input hard; an output this close to the input means the plug-in
    // did not process it, and two untouched copies must not pass for two matching compressors.
    constexpr float minimumChangeLinear = 0.05f;

    juce::AudioBuffer<float> readWav (const juce::File& file)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));

        if (reader == nullptr)
            return {};

        juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
        return buffer;
    }

    float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        float largest = 0.0f;

        for (int ch = 0; ch < a.getNumChannels(); ++ch)
            for (int i = 0; i < a.getNumSamples(); ++i)
                largest = std::max (largest, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));

        return largest;
    }
}

TEST (LinuxParity, WindowsRenderMatchesTheLinuxRender)
{
    const auto folderName = juce::SystemStats::getEnvironmentVariable ("TARSEL_PARITY_DIR", {});
    ASSERT_TRUE (folderName.isNotEmpty()) << "no renders to compare: run tests/windows/run-wine-tests.sh";

    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (folderName);
    const auto input = readWav (folder.getChildFile ("input.wav"));
    const auto fromLinux = readWav (folder.getChildFile ("linux.wav"));
    const auto fromWindows = readWav (folder.getChildFile ("windows.wav"));

    ASSERT_GT (input.getNumSamples(), 0) << folder.getFullPathName();

    for (const auto* output : { &fromLinux, &fromWindows })
    {
        ASSERT_EQ (output->getNumChannels(), input.getNumChannels());
        ASSERT_EQ (output->getNumSamples(), input.getNumSamples());
    }

    const auto difference = largestDifference (fromWindows, fromLinux);
    std::cout << "largest sample difference, Windows against Linux: " << difference << " ("
              << juce::String (juce::Decibels::gainToDecibels (difference, -300.0f), 1) << " dBFS) over "
              << input.getNumSamples() << " samples x " << input.getNumChannels() << " channels\n";
    RecordProperty ("largestDifference", juce::String (difference, 10).toStdString());

    EXPECT_LE (difference, toleranceLinear);
    EXPECT_GT (largestDifference (fromLinux, input), minimumChangeLinear);
    EXPECT_GT (largestDifference (fromWindows, input), minimumChangeLinear);
}
