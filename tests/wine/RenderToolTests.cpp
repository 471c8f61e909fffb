// The Windows render tool on the paths Windows users have: folder and file names in any script,
// which a program only gets whole from the wide command line.
#include "ParityRenders.h"

#include <gtest/gtest.h>

TEST (WindowsRenderTool, ReadsAndWritesPathsOfAnyScript)
{
    const auto folder = parity::folder();
    ASSERT_TRUE (folder.isDirectory()) << "no render to compare with: run tests/wine/run-tests.sh";

    // Latin letters with marks, which the narrow command line of a Western code page still holds,
    // and Greek and Japanese, which no single code page holds together with them.
    const auto named = folder.getChildFile (juce::String::fromUTF8 (u8"Überprüfung – 検証"));
    const auto input = named.getChildFile (juce::String::fromUTF8 (u8"Eingang ä ω.wav"));
    const auto output = named.getChildFile (juce::String::fromUTF8 (u8"Ausgang ö 出力.wav"));
    ASSERT_TRUE (named.deleteRecursively() && named.createDirectory());
    ASSERT_TRUE (folder.getChildFile ("input.wav").copyFileTo (input));

    juce::StringArray command { TARSEL_RENDER, "--plugin", TARSEL_BUNDLE };
    command.addArray (parity::settings());
    command.add (input.getFullPathName());
    command.add (output.getFullPathName());

    juce::ChildProcess render;
    ASSERT_TRUE (render.start (command));
    const auto printed = render.readAllProcessOutput();
    ASSERT_EQ (render.getExitCode(), 0u) << printed;

    // The same render as the one the script made under plain names.
    const auto fromNamed = parity::readWav (output);
    const auto fromPlain = parity::readWav (folder.getChildFile ("windows.wav"));
    ASSERT_GT (fromPlain.getNumSamples(), 0);
    ASSERT_EQ (fromNamed.getNumChannels(), fromPlain.getNumChannels());
    ASSERT_EQ (fromNamed.getNumSamples(), fromPlain.getNumSamples());
    EXPECT_EQ (parity::largestDifference (fromNamed, fromPlain), 0.0f);

    named.deleteRecursively();
}
