// The Windows module's audio against the Linux module's. tests/wine/run-tests.sh renders one
// input with the same settings through both builds of the render tool and module.
#include "ParityRenders.h"

#include <gtest/gtest.h>

#include <iostream>

// Holds two renders of one input against each other sample by sample, then each against the input.
// The renders must agree within the tolerance, and both must differ clearly from the input. The
// shape checks come first because largestDifference walks its first buffer and reads the second at
// the same positions.
TEST (LinuxParity, WindowsRenderMatchesTheLinuxRender)
{
    const auto folder = parity::folder();
    ASSERT_TRUE (folder.isDirectory()) << "no renders to compare: run tests/wine/run-tests.sh";

    const auto input = parity::readWav (folder.getChildFile ("input.wav"));
    const auto fromLinux = parity::readWav (folder.getChildFile ("linux.wav"));
    const auto fromWindows = parity::readWav (folder.getChildFile ("windows.wav"));

    // readWav gives an empty buffer when it gets no reader for a file, so that case stops the test
    // here.
    ASSERT_GT (input.getNumSamples(), 0) << folder.getFullPathName();

    for (const auto* output : { &fromLinux, &fromWindows })
    {
        ASSERT_EQ (output->getNumChannels(), input.getNumChannels());
        ASSERT_EQ (output->getNumSamples(), input.getNumSamples());
    }

    const auto difference = parity::largestDifference (fromWindows, fromLinux);
    // The -300 dB floor gives identical renders a finite figure; a difference equal to the 1e-5
    // tolerance prints as -100.0.
    std::cout << "largest sample difference, Windows against Linux: " << difference << " ("
              << juce::String (juce::Decibels::gainToDecibels (difference, -300.0f), 1) << " dBFS) over "
              << input.getNumSamples() << " samples x " << input.getNumChannels() << " channels\n";
    RecordProperty ("largestDifference", juce::String (difference, 10).toStdString());

    EXPECT_LE (difference, parity::toleranceLinear);
    EXPECT_GT (parity::largestDifference (fromLinux, input), parity::minimumChangeLinear);
    EXPECT_GT (parity::largestDifference (fromWindows, input), parity::minimumChangeLinear);
}
