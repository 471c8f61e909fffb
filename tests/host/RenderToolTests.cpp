// The render tool as a user runs it: one clear line and a non-zero exit for every bad input, and
// never an output file, complete or not, unless the render succeeded.
#include "BuiltBundle.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <vector>

namespace
{
    // An exit code of -1 stands for a tool that could not be started, so a test that expects 0
    // fails on it with empty output rather than passing by default.
    struct Outcome
    {
        int exitCode = -1;
        juce::String output;
    };

    /** Runs the tool, with a home folder of its own when one is given. */
    Outcome runRender (const juce::StringArray& args, const juce::File& home = {})
    {
        juce::StringArray command { TARSEL_RENDER };

        // A default-constructed File means that the caller's own home applies. Otherwise env sets
        // HOME for the child alone, which leaves the environment of the test process as it was for
        // the tests that follow.
        if (home != juce::File())
            command = { "/usr/bin/env", "HOME=" + home.getFullPathName(), TARSEL_RENDER };

        command.addArray (args);

        juce::ChildProcess process;
        Outcome outcome;

        if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
            return outcome;

        // Reading comes before waiting because a child that fills the pipe blocks until someone
        // empties it, and waiting first could then last until the timeout. Stdout and stderr
        // arrive in one string, so tests can look for reports and errors in the same place.
        outcome.output = process.readAllProcessOutput();
        process.waitForProcessToFinish (60000);
        outcome.exitCode = (int) process.getExitCode();
        return outcome;
    }

    // The channels are one radian apart in phase, so swapped or mixed channels show up in a
    // comparison. The peak of 0.8 stays clear of clipping, and 24-bit samples fit a float exactly,
    // so a file read back can be compared without a tolerance.
    void writeWav (const juce::File& file, int numChannels, int numSamples, double rateHz = 48000.0)
    {
        juce::AudioBuffer<float> buffer (numChannels, numSamples);
        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (ch, i, 0.8f * std::sin (0.03f * (float) i + (float) ch));

        juce::WavAudioFormat wav;
        // The stream is released because the writer takes it over. The writer completes the WAV
        // header and closes the file when it is destroyed, so the file is ready for the tool once
        // this function has returned.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (file.createOutputStream().release(), rateHz, (unsigned int) numChannels, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (buffer, 0, numSamples);
    }
}

class RenderTool : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // createTempFile only picks an unused name, so the folder has to be made before the WAV
        // file is written into it. The output is merely named here and not created, which is what
        // lets a test take its existence as the work of the tool.
        folder = juce::File::createTempFile ("render-test");
        ASSERT_TRUE (folder.createDirectory());
        stereoWav = folder.getChildFile ("stereo.wav");
        writeWav (stereoWav, 2, 24000);
        output = folder.getChildFile ("out.wav");
    }

    void TearDown() override { folder.deleteRecursively(); }

    /** Runs the tool, expects failure with the message, and checks that nothing was written. */
    void expectError (const juce::StringArray& args, const juce::String& message)
    {
        // The count is taken just before the run, so a test may put inputs of its own in the
        // folder first. Comparing it afterwards catches a leftover under whatever name the tool
        // gave it, not just the output file.
        const auto filesBefore = folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*").size();
        const auto outcome = runRender (args);

        EXPECT_NE (outcome.exitCode, 0) << outcome.output;
        // The identity line may come first on stdout; the error is the one line on stderr after it.
        const auto lines = juce::StringArray::fromLines (outcome.output.trim());
        // The trim above removes the final newline, which keeps the last line from being blank.
        // With no output at all the index is -1, for which StringArray gives an empty string, so
        // the checks below fail instead of reading out of bounds.
        const auto& error = lines[lines.size() - 1];
        EXPECT_TRUE (error.startsWith ("tarsel-render: ")) << outcome.output;
        EXPECT_TRUE (error.contains (message)) << "expected '" << message << "' in: " << outcome.output;
        EXPECT_FALSE (output.exists());
        EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), filesBefore)
            << "a temporary file was left behind";
    }

    /** A file's samples as the tool reads them. */
    static juce::AudioBuffer<float> readWav (const juce::File& file)
    {
        // A file that cannot be read gives a buffer of no channels and no samples. Compared with
        // real audio, that counts as a difference at frame 0, so a missing output cannot pass for
        // a matching one.
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        juce::AudioBuffer<float> buffer (reader != nullptr ? (int) reader->numChannels : 0,
                                         reader != nullptr ? (int) reader->lengthInSamples : 0);

        if (reader != nullptr)
            reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);

        return buffer;
    }

    /** The first frame at which two files differ, or -1 when every sample is the same. */
    static int firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        // Buffers of different shape count as differing from the start, which also keeps the loops
        // below within both. Two empty buffers would compare as equal, so tests that expect -1
        // gain from first asserting the length of the input.
        if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
            return 0;

        // Frames form the outer loop so that the result is the earliest frame in either channel.
        // Samples are compared by value: 0.0 equals -0.0, and a NaN differs even from itself.
        for (int i = 0; i < a.getNumSamples(); ++i)
            for (int ch = 0; ch < a.getNumChannels(); ++ch)
                if (a.getSample (ch, i) != b.getSample (ch, i))
                    return i;

        return -1;
    }

    juce::File folder, stereoWav, output;
};

// Checks both what the tool prints and the file it writes: the identity line, the setting as the
// plug-in took it, the speed, and then the format and length of the output.
TEST_F (RenderTool, ProcessesAFileAndReportsWhatItDid)
{
    const auto outcome = runRender ({ "--set", "threshold=-30", stereoWav.getFullPathName(), output.getFullPathName() });
    ASSERT_EQ (outcome.exitCode, 0) << outcome.output;

    EXPECT_TRUE (outcome.output.contains ("Vorn Tarsel Opto 0.4.0 by Vorn Audio")) << outcome.output;
    EXPECT_TRUE (outcome.output.contains ("threshold = -30.00")) << outcome.output;
    EXPECT_TRUE (outcome.output.contains ("x real time")) << outcome.output;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (output));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->sampleRate, 48000.0);
    // The input is 24-bit, yet the output is 32-bit float, which can hold samples above full
    // scale, as makeup gain may produce.
    EXPECT_EQ (reader->bitsPerSample, 32u);
    EXPECT_TRUE (reader->usesFloatingPointData);
    // The length equals that of the input, so the tool neither appends a tail nor drops the last,
    // shorter block.
    EXPECT_EQ (reader->lengthInSamples, 24000);
}

// Uses one channel and a rate other than the 48 kHz of the other files, so an output that fell
// back to stereo or to a fixed rate would show. The 4800 frames make 48 blocks of 100.
TEST_F (RenderTool, MonoInMonoOut)
{
    const auto mono = folder.getChildFile ("mono.wav");
    writeWav (mono, 1, 4800, 44100.0);

    const auto outcome = runRender ({ "--block", "100", mono.getFullPathName(), output.getFullPathName() });
    ASSERT_EQ (outcome.exitCode, 0) << outcome.output;

    juce::WavAudioFormat wav;
    // The reader takes over the released stream, and the true argument has it deleted as well if
    // the file does not open as a WAV.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (output.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 1u);
    EXPECT_EQ (reader->sampleRate, 44100.0);
}

// With --demo the tool makes its own input, so the only path on the command line is the output.
TEST_F (RenderTool, DemoSignal)
{
    const auto outcome = runRender ({ "--seconds", "2", "--demo", output.getFullPathName() });
    ASSERT_EQ (outcome.exitCode, 0) << outcome.output;
    EXPECT_TRUE (outcome.output.contains ("input:")) << outcome.output;
    EXPECT_TRUE (output.existsAsFile());
}

TEST_F (RenderTool, WithoutAPluginTheSamplesPassThroughUnchanged)
{
    const auto outcome = runRender ({ "--no-plugin", stereoWav.getFullPathName(), output.getFullPathName() });
    ASSERT_EQ (outcome.exitCode, 0) << outcome.output;
    EXPECT_TRUE (outcome.output.contains ("plug-in:  none")) << outcome.output;

    const auto original = readWav (stereoWav);
    ASSERT_EQ (original.getNumSamples(), 24000);
    // An exact match is possible although the formats differ, because each 24-bit sample has an
    // exact 32-bit float value.
    EXPECT_EQ (firstDifference (readWav (output), original), -1);
}

TEST_F (RenderTool, AppliesAPresetFile)
{
    // A partial preset: ratio 1 with the default makeup and mix passes the signal unchanged, from
    // the first sample on.
    juce::MemoryBlock blob;
    // A preset file holds the binary form in which JUCE stores plug-in state, with a header in
    // front of the XML, so plain XML text written to the file would not do here.
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML ("<TarselState><PARAM id=\"ratio\" value=\"1\"/></TarselState>"), blob);
    const auto preset = folder.getChildFile ("transparent.vornpreset");
    ASSERT_TRUE (preset.replaceWithData (blob.getData(), blob.getSize()));

    const auto withPreset = runRender ({ "--preset", preset.getFullPathName(), stereoWav.getFullPathName(), output.getFullPathName() });
    ASSERT_EQ (withPreset.exitCode, 0) << withPreset.output;
    EXPECT_TRUE (withPreset.output.contains ("preset:   transparent.vornpreset")) << withPreset.output;
    EXPECT_EQ (firstDifference (readWav (output), readWav (stereoWav)), -1);

    // The first output is removed so that the comparison below can only read what the second run
    // wrote.
    output.deleteFile();
    const auto atDefaults = runRender ({ stereoWav.getFullPathName(), output.getFullPathName() });
    ASSERT_EQ (atDefaults.exitCode, 0) << atDefaults.output;
    // This is the control for the preset check: if the defaults left the signal alone too, the
    // match above would say nothing about whether the preset was applied.
    EXPECT_NE (firstDifference (readWav (output), readWav (stereoWav)), -1) << "the defaults compress";
}

// What is set is what the first sample plays, in either format: bypassed, or at mix 0 with makeup
// that would show, the output is the input exactly; and the block size changes nothing.
TEST_F (RenderTool, SettingsSoundFromTheFirstSampleInEitherFormat)
{
    const auto input = readWav (stereoWav);
    ASSERT_EQ (input.getNumSamples(), 24000);

    for (const auto* bundle : { TARSEL_BUNDLE, TARSEL_LV2_BUNDLE })
    {
        SCOPED_TRACE (bundle);
        // Turns each setting into a --set pair, runs the tool and returns the samples. The output
        // is deleted after reading, so a run that writes nothing yields an empty buffer and not
        // the samples of the run before.
        const auto render = [&] (const juce::StringArray& settings, const char* blockSize) {
            juce::StringArray args { "--plugin", bundle, "--block", blockSize };

            for (const auto& setting : settings)
                args.addArray ({ "--set", setting });

            args.addArray ({ stereoWav.getFullPathName(), output.getFullPathName() });
            const auto outcome = runRender (args);
            EXPECT_EQ (outcome.exitCode, 0) << outcome.output;
            auto samples = readWav (output);
            output.deleteFile();
            return samples;
        };

        // Makeup of 12 dB is a gain of about 4, so a dry setting that took hold late, or glided in
        // from another value, would leave its mark on the first frames.
        for (const auto* dry : { "bypass=1", "mix=0" })
            EXPECT_EQ (firstDifference (render ({ dry, "makeup=12", "threshold=-40" }, "512"), input), -1) << dry;

        // The 24000 frames make 375 full blocks of 64, but 23 blocks of 1024 and a rest of 448, so
        // the comparison also covers a shorter last block.
        const juce::StringArray settings { "threshold=-30", "ratio=8", "attack=2", "release=900", "makeup=6", "mix=0.8" };
        const auto small = render (settings, "64"), large = render (settings, "1024");
        EXPECT_EQ (firstDifference (small, large), -1) << "blocks of 64 and of 1024";

        // The first frame is under the threshold (the detector starts from silence): makeup and
        // mix alone, 0.8 x (10^(6/20) - 1) + 1, on the right channel's first sample.
        constexpr float firstFrameTolerance = 1.0e-6f;
        // The left channel starts at sin(0) = 0, where any gain would pass, so the right one is
        // used: it starts at 0.8 x sin(1), about 0.673. The gain is 0.8 x 0.995 + 1, about 1.796,
        // so the expected sample is about 1.209, above full scale.
        EXPECT_NEAR (small.getSample (1, 0), input.getSample (1, 0) * (0.8f * (std::pow (10.0f, 0.3f) - 1.0f) + 1.0f), firstFrameTolerance);
    }
}

TEST_F (RenderTool, HostsTheLv2BundleWithTheSameSamplesAsTheVst3Module)
{
    // A preset and settings, bypass included, through each format; the files must match exactly.
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML ("<TarselState><PARAM id=\"attack\" value=\"2.5\"/></TarselState>"), blob);
    const auto preset = folder.getChildFile ("fast.vornpreset");
    ASSERT_TRUE (preset.replaceWithData (blob.getData(), blob.getSize()));

    // Both formats get the same command line apart from the bundle, the bypass setting and the
    // output. Three seconds at 48 kHz are 144000 frames, or 480 blocks of 300, a size that is not
    // a power of two.
    const auto render = [&] (const char* bundle, const juce::File& out, const char* bypass) {
        const auto outcome = runRender ({ "--plugin", bundle, "--preset", preset.getFullPathName(),
                                          "--set", "threshold=-36", "--set", "ratio=7.5", "--set", bypass,
                                          "--block", "300", "--seconds", "3", "--demo", out.getFullPathName() });
        EXPECT_EQ (outcome.exitCode, 0) << outcome.output;
        return outcome.output;
    };

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    // The buffer has two channels whatever the file holds. A file that cannot be read gives no
    // samples, which the length check in the loop below turns into a failure.
    const auto read = [&] (const juce::File& file) {
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        juce::AudioBuffer<float> buffer (2, reader != nullptr ? (int) reader->lengthInSamples : 0);

        if (reader != nullptr)
            reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);

        return buffer;
    };

    for (const auto* bypass : { "bypass=0", "bypass=1" })
    {
        SCOPED_TRACE (bypass);
        // The second pass uses the same two names, so it counts on the tool replacing an output
        // file that already exists.
        const auto fromVst3 = folder.getChildFile ("vst3.wav"), fromLv2 = folder.getChildFile ("lv2.wav");
        render (TARSEL_BUNDLE, fromVst3, bypass);
        const auto lv2Output = render (TARSEL_LV2_BUNDLE, fromLv2, bypass);
        EXPECT_TRUE (lv2Output.contains ("Vorn Tarsel Opto 0.4.0 by Vorn Audio (LV2, ")) << lv2Output;
        EXPECT_TRUE (lv2Output.contains ("preset:   fast.vornpreset")) << lv2Output;

        const auto a = read (fromVst3), b = read (fromLv2);
        ASSERT_EQ (a.getNumSamples(), 3 * 48000);
        ASSERT_EQ (b.getNumSamples(), a.getNumSamples());

        // Differences are counted rather than stopped at the first, so a failure shows whether a
        // few samples or the whole signal went astray.
        int differences = 0;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < a.getNumSamples(); ++i)
                differences += a.getSample (ch, i) != b.getSample (ch, i) ? 1 : 0;

        EXPECT_EQ (differences, 0);
    }

    // The preset reached the LV2 plug-in: without it the output differs.
    const auto withoutPreset = folder.getChildFile ("plain.wav"), withPreset = folder.getChildFile ("lv2.wav");
    // The threshold, ratio, block size and signal are those of the lambda above, while the preset
    // with its attack of 2.5 is left out.
    const auto outcome = runRender ({ "--plugin", TARSEL_LV2_BUNDLE, "--set", "threshold=-36", "--set", "ratio=7.5",
                                      "--block", "300", "--seconds", "3", "--demo", withoutPreset.getFullPathName() });
    ASSERT_EQ (outcome.exitCode, 0) << outcome.output;
    // The last pass of the loop left a bypassed render in lv2.wav, so the file is made again with
    // bypass off before it is compared.
    render (TARSEL_LV2_BUNDLE, withPreset, "bypass=0");
    const auto a = read (withoutPreset), b = read (withPreset);
    // The lengths must agree first, because std::equal below reads as many samples from the second
    // buffer as the first one has.
    ASSERT_EQ (a.getNumSamples(), b.getNumSamples());
    EXPECT_FALSE (std::equal (a.getReadPointer (0), a.getReadPointer (0) + a.getNumSamples(), b.getReadPointer (0)));
}

// Each case spoils one thing in an otherwise complete command, so the message can be traced to
// that one cause. The expected texts are fragments, and expectError also checks the exit code, the
// prefix and the folder.
TEST_F (RenderTool, BadInputsGiveOneClearLineAndNoOutput)
{
    const auto text = folder.getChildFile ("notes.txt");
    text.replaceWithText ("these are not samples");

    const auto threeChannels = folder.getChildFile ("three.wav");
    writeWav (threeChannels, 3, 4800);

    const auto emptyPreset = folder.getChildFile ("empty.vornpreset");
    emptyPreset.create();

    // These folders have the right extension and nothing inside. They get a different message from
    // the text file passed as a plug-in, which is refused for not being a bundle at all.
    const auto fakeBundle = folder.getChildFile ("fake.vst3");
    fakeBundle.createDirectory();
    const auto fakeLv2Bundle = folder.getChildFile ("fake.lv2");
    fakeLv2Bundle.createDirectory();

    const auto in = stereoWav.getFullPathName();
    const auto out = output.getFullPathName();

    expectError ({ folder.getChildFile ("missing.wav").getFullPathName(), out }, "no such file");
    expectError ({ folder.getFullPathName(), out }, "it is a folder");
    expectError ({ text.getFullPathName(), out }, "not an audio file");
    // The fragment spells out the whole list of IDs in order, so adding, renaming or reordering a
    // parameter means changing this line too.
    expectError ({ "--set", "drive=3", in, out }, "unknown parameter ID 'drive'; valid IDs: threshold, ratio, attack, release, makeup, mix, bypass");
    expectError ({ "--set", "ratio=lots", in, out }, "the value of ratio is not a number: 'lots'");
    expectError ({ "--plugin", text.getFullPathName(), in, out }, "not a VST3 or LV2 bundle");
    expectError ({ "--plugin", fakeBundle.getFullPathName(), in, out }, "no VST3 plug-in could be loaded");
    expectError ({ "--plugin", folder.getChildFile ("gone.vst3").getFullPathName(), in, out }, "no such plug-in");
    expectError ({ "--plugin", fakeLv2Bundle.getFullPathName(), in, out }, "not an LV2 bundle");
    expectError ({ "--plugin", folder.getChildFile ("gone.lv2").getFullPathName(), in, out }, "no such plug-in");
    // An LV2 plug-in may be named by URI as well as by path, and then the error quotes the URI.
    expectError ({ "--plugin", "urn:nobody:no-such-plug-in", in, out }, "no LV2 plug-in <urn:nobody:no-such-plug-in> could be found");
    expectError ({ threeChannels.getFullPathName(), out }, "does not accept 3-channel audio");
    expectError ({ "--preset", text.getFullPathName(), in, out }, "not a Tarsel Opto preset");
    expectError ({ "--preset", emptyPreset.getFullPathName(), in, out }, "not a Tarsel Opto preset");
    // 100,000 nested elements: deep enough to exhaust the stack of a parser that recursed into them.
    const auto deep = juce::File (TARSEL_FIXTURES).getChildFile ("deep-nesting.vornpreset").getFullPathName();
    expectError ({ "--preset", deep, in, out }, "not a Tarsel Opto preset");
    expectError ({ "--plugin", TARSEL_LV2_BUNDLE, "--preset", deep, in, out }, "not a Tarsel Opto preset");
    expectError ({ "--preset", folder.getChildFile ("gone.vornpreset").getFullPathName(), in, out }, "cannot read preset");
    expectError ({ "--block", "0", in, out }, "--block takes a number");
    expectError ({ "--frobnicate", in, out }, "unknown option --frobnicate");
    expectError ({ "--no-plugin", "--set", "ratio=2", in, out }, "--no-plugin takes no --set or --preset");
    expectError ({ in }, "expected an input and an output file");
    // The output is not the fixture's usual one, so the folder count does the work here: had the
    // tool created the missing folders, "no" would be one entry more.
    expectError ({ in, folder.getChildFile ("no/such/folder/out.wav").getFullPathName() }, "no such folder");
}

TEST_F (RenderTool, ExitStatusTellsAWrongCommandFromAFailedRun)
{
    struct Case
    {
        juce::StringArray args;
        int exitCode;
        const char* printed;
    };
    // The status is 0 for success, 2 for a command line the tool cannot accept, and 1 for a
    // well-formed command whose run fails. An unknown parameter ID belongs to the last group
    // although it is typed on the command line.
    const Case cases[] = {
        { { "--help" }, 0, "usage: tarsel-render" },
        { { "--version" }, 0, "tarsel-render 0.4.0" },
        { { "--frobnicate" }, 2, "unknown option --frobnicate" },
        { { "--rate", "44" }, 2, "--rate takes a number" },
        { { "only-one.wav" }, 2, "expected an input and an output file" },
        { { "missing.wav", "out.wav" }, 1, "no such file" },
        { { "--set", "drive=3", "--seconds", "1", "--demo", "out.wav" }, 1, "unknown parameter ID 'drive'" },
        { { "--preset", TARSEL_FIXTURES "/deep-nesting.vornpreset", "stereo.wav", "out.wav" }, 1, "not a Tarsel Opto preset" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        auto args = c.args;

        // The table uses bare names, which are placed in the fixture's folder here: stereo.wav
        // exists from SetUp, missing.wav does not. The preset path does not end in .wav and stays
        // as it is.
        for (auto& arg : args)
            if (arg.endsWith (".wav"))
                arg = folder.getChildFile (arg).getFullPathName();

        const auto outcome = runRender (args);
        EXPECT_EQ (outcome.exitCode, c.exitCode) << outcome.output;
        EXPECT_TRUE (outcome.output.contains (c.printed)) << outcome.output;
    }

    // This compares the whole output, so any extra line on stdout or stderr would fail it.
    EXPECT_EQ (runRender ({ "--version" }).output, "tarsel-render 0.4.0\n");
}

// An LV2 bundle installed where LV2 hosts look, named by its path as a user copies it from a listing:
// it loads without lilv's warnings about reading it twice, and the tool names its version.
TEST_F (RenderTool, AnInstalledLv2BundleLoadsQuietlyAndNamesItsVersion)
{
    // The home lies inside the fixture's folder, so the user's own ~/.lv2 is left alone and
    // TearDown removes the copy.
    const auto home = folder.getChildFile ("home");
    const auto installed = home.getChildFile (".lv2").getChildFile (juce::File (TARSEL_LV2_BUNDLE).getFileName());
    ASSERT_TRUE (installed.createDirectory());
    ASSERT_TRUE (juce::File (TARSEL_LV2_BUNDLE).copyDirectoryTo (installed));

    const auto outcome = runRender ({ "--plugin", installed.getFullPathName(), "--seconds", "1", "--demo", output.getFullPathName() }, home);
    ASSERT_EQ (outcome.exitCode, 0) << outcome.output;
    // Since stderr is part of the output, startsWith also requires that nothing was printed ahead
    // of the identity line.
    EXPECT_TRUE (outcome.output.startsWith ("plug-in:  Vorn Tarsel Opto 0.4.0 by Vorn Audio (LV2, ")) << outcome.output;
    EXPECT_FALSE (outcome.output.containsIgnoreCase ("warning")) << outcome.output;
    EXPECT_FALSE (outcome.output.contains ("Reloading")) << outcome.output;

    // By its URI, from the same folder.
    const auto byUri = runRender ({ "--plugin", "urn:vorn-audio:tarsel-opto", "--seconds", "1", "--demo", output.getFullPathName() }, home);
    ASSERT_EQ (byUri.exitCode, 0) << byUri.output;
    EXPECT_TRUE (byUri.output.startsWith ("plug-in:  Vorn Tarsel Opto 0.4.0 by Vorn Audio (LV2, ")) << byUri.output;
}

namespace
{
    /** The manual page's text with roff's escaped hyphens as plain ones. */
    juce::String manualText()
    {
        return juce::File (TARSEL_MANUAL).loadFileAsString().replace ("\\-", "-");
    }

    /** The lines of one section of the manual page (.SH NAME up to the next .SH). */
    juce::StringArray manualSection (const juce::String& name)
    {
        const auto text = manualText();
        // The newline after the name keeps a longer heading that begins with the same word from
        // matching. The end is the line break before the next heading, and the last section runs
        // to the end of the page.
        const auto start = text.indexOf (".SH " + name + "\n");
        const auto end = text.indexOf (start + 1, "\n.SH ");
        return juce::StringArray::fromLines (text.substring (start, end < 0 ? text.length() : end));
    }

    std::set<std::string> optionsIn (const juce::String& text)
    {
        // A set ignores order and repetition, so two texts compare by which options they mention.
        std::set<std::string> options;
        const std::regex option ("--[a-z][a-z-]*");
        // The string and the regex are named variables because the iterator refers to both for as
        // long as it runs.
        const auto utf8 = text.toStdString();

        for (std::sregex_iterator i (utf8.begin(), utf8.end(), option), end; i != end; ++i)
            options.insert (i->str());

        return options;
    }

    /** The entry of one option in the manual's OPTIONS section: its .TP paragraph. */
    juce::String manualEntryOf (const juce::String& option)
    {
        juce::StringArray entry;
        bool found = false;

        // Each .TP starts the collection afresh, and the line straight after it decides whether
        // this is the wanted entry. In the example below, token 0 is .BI and token 1 is --block,
        // which must equal the option in full.
        for (const auto& line : manualSection ("OPTIONS"))
        {
            if (line == ".TP")
            {
                // The next .TP ends the wanted entry before it can be cleared. The last entry of
                // the section ends with the loop instead.
                if (found)
                    break;

                entry.clear();
            }
            else if (entry == juce::StringArray (".TP"))
            {
                // The paragraph's first line names the option: .BI --block " N"
                found = juce::StringArray::fromTokens (line, false)[1] == option;
            }

            entry.add (line);
        }

        return found ? entry.joinIntoString (" ") : juce::String();
    }

    /** The last number in an option's "Default: ..." sentence ("the file's rate; 48000 for ..."). */
    double manualDefaultOf (const juce::String& option)
    {
        // The sentence ends at the first full stop, so a default must be written as a whole
        // number: 0.5 would be cut to 0. Only digits and spaces are kept, and for the rate the
        // last number left is 48000.
        const auto sentence = manualEntryOf (option).fromFirstOccurrenceOf ("Default:", false, false).upToFirstOccurrenceOf (".", false, false);
        auto numbers = juce::StringArray::fromTokens (sentence.retainCharacters ("0123456789 "), false);
        numbers.removeEmptyStrings();
        // A missing entry or default gives -1, which then fails to match what the tool reports.
        return numbers.isEmpty() ? -1.0 : numbers[numbers.size() - 1].getDoubleValue();
    }

    /** The rows of the manual's parameter table: ID, unit, range, default. */
    std::vector<juce::StringArray> manualParameterRows()
    {
        std::vector<juce::StringArray> rows;
        const auto lines = manualSection ("PARAMETERS");
        // The flags follow the parts of a tbl table in order: .TS, the layout lines up to one that
        // ends in a full stop, one heading line, then the rows. Every line from there to .TE
        // becomes a row, so a ruled or blank line would upset the row count.
        bool inTable = false, pastFormat = false, pastHeading = false;

        for (const auto& line : lines)
        {
            if (line == ".TS")
                inTable = true;
            else if (line == ".TE")
                break;
            else if (inTable && ! pastFormat)
                pastFormat = line.endsWith (".");
            else if (inTable && ! pastHeading)
                pastHeading = true;
            else if (inTable)
                rows.push_back (juce::StringArray::fromTokens (line, "|", ""));
        }

        return rows;
    }
}

// The hand-written manual page stays true to the tool: the same options as --help, the defaults the
// tool uses, and the parameters, ranges and defaults the plug-in itself reports. groff reads it
// without a warning.
TEST_F (RenderTool, ManualPageDescribesEveryOptionDefaultAndParameter)
{
    ASSERT_TRUE (juce::File (TARSEL_MANUAL).existsAsFile()) << TARSEL_MANUAL;

    const auto help = runRender ({ "--help" });
    ASSERT_EQ (help.exitCode, 0);
    const auto inHelp = optionsIn (help.output);
    // Two empty sets would be equal, so this lower bound makes sure that the help text was found
    // and parsed before the manual is compared with it.
    ASSERT_GE (inHelp.size(), 10u) << help.output;
    EXPECT_EQ (optionsIn (manualSection ("OPTIONS").joinIntoString ("\n")), inHelp);
    EXPECT_EQ (optionsIn (manualSection ("SYNOPSIS").joinIntoString ("\n")), inHelp);

    // What a run with no options uses, as the tool reports it.
    const auto run = runRender ({ "--demo", output.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    // The manual's defaults are put back into the wording of the tool's report, so a wrong number
    // in either place breaks the match.
    const auto rate = manualDefaultOf ("--rate"), channels = manualDefaultOf ("--channels");
    const auto seconds = manualDefaultOf ("--seconds"), block = manualDefaultOf ("--block");
    EXPECT_TRUE (run.output.contains ("input:    " + juce::String ((int) channels) + " ch, " + juce::String ((int) rate) + " Hz, "
                                      + juce::String (seconds, 2) + " s"))
        << run.output << "manual: " << channels << " ch, " << rate << " Hz, " << seconds << " s";
    // The closing bracket belongs to the match: without it a default of 51 would be found in
    // "blocks of 512".
    EXPECT_TRUE (run.output.contains ("blocks of " + juce::String ((int) block) + ")")) << run.output << "manual: " << block;

    // The parameters in the host's order, with the plug-in's own ranges and defaults.
    auto plugin = loadBuiltBundle (48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    const auto rows = manualParameterRows();
    const auto ids = hostkit::parameterIds (*plugin);
    // Equal counts are required first because the loop uses one index for both lists.
    ASSERT_EQ ((int) rows.size(), ids.size());

    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto& row = rows[i];
        SCOPED_TRACE (row.joinIntoString ("|"));
        ASSERT_EQ (row.size(), 4);
        EXPECT_EQ (row[0], ids[(int) i]);

        auto* parameter = hostkit::findParameter (*plugin, row[0]);
        ASSERT_NE (parameter, nullptr);
        // A range reads "low to high" for a knob and "low or high" for a switch, and the text on
        // either side is read as a number.
        const auto separator = row[2].contains (" to ") ? " to " : " or ";
        const auto low = row[2].upToFirstOccurrenceOf (separator, false, false);
        const auto high = row[2].fromFirstOccurrenceOf (separator, false, false);

        // A switch shows Off and On where a knob shows a number.
        const auto valueAt = [&] (float normalised) {
            const auto text = parameter->getText (normalised, 32);

            if (text == "Off" || text == "On")
                return text == "On" ? 1.0 : 0.0;

            return text.getDoubleValue();
        };

        // The ends of the normalised range, 0 and 1, must show the limits in the manual. Both
        // sides are numbers read from text and compared exactly, so the manual has to give them as
        // the plug-in displays them.
        EXPECT_EQ (valueAt (0.0f), low.getDoubleValue());
        EXPECT_EQ (valueAt (1.0f), high.getDoubleValue());
        EXPECT_EQ (valueAt (parameter->getDefaultValue()), row[3].getDoubleValue());
    }

    juce::ChildProcess groff;
    // The -t option runs tbl for the parameter table, -ww turns on all warnings and -z drops the
    // formatted page. Only stderr is captured, so any text at all is a complaint about the page.
    ASSERT_TRUE (groff.start ({ "groff", "-t", "-man", "-ww", "-z", "-Tutf8", TARSEL_MANUAL }, juce::ChildProcess::wantStdErr))
        << "groff (groff-base) is needed";
    EXPECT_EQ (groff.readAllProcessOutput(), "");
    EXPECT_EQ (groff.getExitCode(), 0u);
}
