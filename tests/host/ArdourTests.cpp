// Ardour's headless session tool (ardour7-lua or ardour8-lua, Debian's ardour package) as a real
// host of the built LV2 bundle: the plug-in's own Bypass, its automation and a reloaded session, each
// step in a process of its own (tests/lv2/ArdourSession.lua).
#include "BuiltBundle.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

namespace
{
    constexpr const char* pluginUri = "urn:vorn-audio:tarsel-opto";
    constexpr double sampleRateHz = 48000.0;
    constexpr int exportFrames = 2 * 48000;

    // Ardour fades every export in over its first 4096 frames at 48 kHz.
    constexpr int exportFadeInFrames = 4096;

    // The crossfade of a bypass takes 20 ms per time constant; after this long the weight of the
    // processed signal is below what a float can carry and the output is the input exactly.
    constexpr int crossfadeSettledFrames = 24000;

    // Compressing a -18 dB sine at -36 dB and 10:1 takes off far more than this.
    constexpr double compressedAtLeastDb = 3.0;

    /** Debian 12's Ardour 7 or Debian 13's Ardour 8: each names its session tool and its settings
        folder after its version.
    */
    juce::File ardourTool()
    {
        for (const auto* name : { "ardour7-lua", "ardour8-lua" })
            for (const auto& folder : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {}))
                if (const auto tool = juce::File (folder).getChildFile (name); tool.existsAsFile())
                    return tool;

        return {};
    }

    struct Outcome
    {
        int exitCode = -1;
        juce::String output;
    };

    double rmsDb (const float* samples, int numSamples)
    {
        double sum = 0.0;

        for (int i = 0; i < numSamples; ++i)
            sum += (double) samples[i] * samples[i];

        return 10.0 * std::log10 (sum / numSamples + 1.0e-30);
    }
}

class ArdourHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tool = ardourTool();

        if (tool == juce::File())
            GTEST_SKIP() << "neither ardour7-lua nor ardour8-lua is installed (scripts/install-deps.sh ardour)";

        ASSERT_TRUE (folder.createDirectory());

        // A home of its own: Ardour's settings and its float WAV export preset.
        const auto settings = tool.getFileName().upToFirstOccurrenceOf ("-lua", false, false);
        const auto exportPresets = home.getChildFile (".config").getChildFile (settings).getChildFile ("export");
        ASSERT_TRUE (exportPresets.createDirectory());

        for (const auto& file : juce::File (TARSEL_SOURCE_DIR "/tests/lv2/export").findChildFiles (juce::File::findFiles, false))
            ASSERT_TRUE (file.copyFileTo (exportPresets.getChildFile (file.getFileName())));
    }

    void TearDown() override { folder.deleteRecursively(); }

    /** One step of the session script in a fresh Ardour process, which has done its step once it
        prints the given line. Ardour 7.3's headless tool now and then corrupts its heap or hangs
        (also in sessions without our plug-in), so a process that stops or hangs before that line
        is tried again, twice at most; what it printed goes into the test's log.
    */
    Outcome run (const juce::StringArray& stepArguments, const juce::String& doneLine)
    {
        constexpr int attempts = 3;
        constexpr int stepTimeoutMs = 90000;
        const auto log = folder.getChildFile ("ardour.log");
        Outcome outcome;

        for (int attempt = 0; attempt < attempts; ++attempt)
        {
            if (stepArguments[0] == "create")
                session.deleteRecursively();

            // The output goes to a file, so a hung process can be ended without a blocked read.
            juce::StringArray command { "/bin/sh", "-c", "exec \"$@\" > \"$0\" 2>&1", log.getFullPathName(),
                                        "/usr/bin/env",
                                        "HOME=" + home.getFullPathName(),
                                        "LV2_PATH=" + juce::File (TARSEL_LV2_BUNDLE).getParentDirectory().getFullPathName(),
                                        tool.getFullPathName(),
                                        TARSEL_SOURCE_DIR "/tests/lv2/ArdourSession.lua" };
            command.addArray (stepArguments);

            juce::ChildProcess process;

            if (! process.start (command, 0))
                break;

            if (! process.waitForProcessToFinish (stepTimeoutMs))
                process.kill();

            outcome.exitCode = (int) process.getExitCode();
            outcome.output = log.loadFileAsString();

            if (outcome.output.contains (doneLine))
                break;

            std::cout << "Ardour stopped before it was done (attempt " << attempt + 1 << "):\n"
                      << outcome.output << "\n";
        }

        return outcome;
    }

    /** Exports two seconds; left the plug-in's output, right the dry sine. */
    juce::AudioBuffer<float> exported (const juce::String& name, const juce::String& variant = {})
    {
        juce::StringArray arguments { "export", session.getFullPathName(), folder.getFullPathName(), name };

        if (variant.isNotEmpty())
            arguments.add (variant);

        const auto file = folder.getChildFile (name + ".wav");
        const auto done = "exported: " + file.getFullPathName();
        const auto outcome = run (arguments, done);

        // The export is complete once the tool says so, also if it then fails to close.
        EXPECT_TRUE (outcome.output.contains (done)) << outcome.output;

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
        juce::AudioBuffer<float> buffer (2, reader != nullptr ? (int) reader->lengthInSamples : 0);

        if (reader != nullptr)
        {
            EXPECT_EQ (reader->sampleRate, sampleRateHz);
            reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
        }

        return buffer;
    }

    /** Frames from start on where the plug-in's output differs from the dry sine. */
    static int differences (const juce::AudioBuffer<float>& stereo, int start)
    {
        int count = 0;

        for (int i = start; i < stereo.getNumSamples(); ++i)
            count += stereo.getSample (0, i) != stereo.getSample (1, i) ? 1 : 0;

        return count;
    }

    juce::File tool;
    juce::File folder = juce::File::createTempFile ("ardour-check");
    juce::File home = folder.getChildFile ("home");
    juce::File session = folder.getChildFile ("session");
};

TEST_F (ArdourHost, ThePluginsOwnBypassItsAutomationAndAReloadedSession)
{
    // What was set through Ardour's API, as the new session and then the reloaded one show it.
    const auto settings = "Vorn Tarsel Opto <" + juce::String (pluginUri) + "> Threshold=-36 Ratio=10 Attack=3 Release=900 Makeup=4.5 Mix=0.75 Bypass=1";
    const auto created = run ({ "create", session.getFullPathName(), pluginUri }, "saved: " + settings);
    ASSERT_TRUE (created.output.contains ("saved: " + settings)) << created.output;

    const auto reloaded = run ({ "reload", session.getFullPathName() }, "reloaded: ");
    EXPECT_TRUE (reloaded.output.contains ("reloaded: " + settings)) << reloaded.output;

    // Bypassed by its own switch, the plug-in gives back its input exactly.
    const auto bypassed = exported ("bypassed");
    ASSERT_EQ (bypassed.getNumSamples(), exportFrames);
    EXPECT_EQ (differences (bypassed, exportFadeInFrames), 0);

    // Bypass automated off for a second and on after it: compressed, then the input exactly.
    const auto automated = exported ("automated", "automated");
    ASSERT_EQ (automated.getNumSamples(), exportFrames);
    const auto firstSecond = (int) sampleRateHz - exportFadeInFrames;
    EXPECT_GT (rmsDb (automated.getReadPointer (1, exportFadeInFrames), firstSecond)
                   - rmsDb (automated.getReadPointer (0, exportFadeInFrames), firstSecond),
               compressedAtLeastDb);
    EXPECT_EQ (differences (automated, (int) sampleRateHz + crossfadeSettledFrames), 0);
}
