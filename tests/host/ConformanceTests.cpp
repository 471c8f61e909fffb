// The built bundle under the load that demanding hosts put on it: many instances, every sample
// rate and block size, re-preparation, automation and state changes from other threads while
// audio runs. Nothing may crash, hang, turn finite input into NaN, Inf or denormals, or change a
// parameter nobody asked it to change.
#include "BuiltBundle.h"

#include <processor/ParameterIds.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
    /** Loud noise bursts over a quiet tone: drives the compressor through attack and release. */
    void fillProgram (juce::AudioBuffer<float>& buffer, juce::Random& random, float levelScale = 1.0f)
    {
        // Each sample has a one in eight chance of being noise between -1 and 1 and is otherwise a
        // sine of amplitude 0.05. The sine's phase comes from the index within the buffer, so it
        // restarts with every block.
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (ch, i, levelScale * (random.nextInt (8) == 0 ? random.nextFloat() * 2.0f - 1.0f : 0.05f * std::sin (0.01f * (float) i)));
    }

    /** Empty string when every sample is finite and normal (or zero); else where it is not. */
    juce::String findBadSample (const juce::AudioBuffer<float>& buffer)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const auto x = buffer.getSample (ch, i);

                // Subnormals count as finite, so they need a test of their own. Zero has its own
                // class and passes, which lets silent output through.
                if (! std::isfinite (x) || std::fpclassify (x) == FP_SUBNORMAL)
                    return "channel " + juce::String (ch) + " frame " + juce::String (i) + ": " + juce::String (x);
            }

        return {};
    }

    /** Processes blocks on a thread of its own until stopped, as a host's audio thread does. */
    struct AudioThread
    {
        AudioThread (juce::AudioPluginInstance& p, int numChannels, int blockSize)
            : plugin (p), thread ([this, numChannels, blockSize] { run (numChannels, blockSize); }) {}

        // Joins the thread even when a failed assertion leaves a test early; destroying a
        // std::thread that is still joinable would end the process. An AudioThread must therefore
        // be declared after the plug-in it drives, so that it stops first.
        ~AudioThread() { stop(); }

        // May be called more than once: after the first join the thread is no longer joinable, so
        // the destructor's call does nothing further.
        void stop()
        {
            keepGoing = false;
            if (thread.joinable())
                thread.join();
        }

        void run (int numChannels, int blockSize)
        {
            juce::AudioBuffer<float> block (numChannels, blockSize);
            juce::MidiBuffer midi;
            juce::Random random (7);

            while (keepGoing)
            {
                fillProgram (block, random);
                plugin.processBlock (block, midi);
                // Counted once processBlock has returned, so a count of n means n finished calls.
                // The check of that block's output comes after the count, so reaching a count does
                // not mean its output has been checked.
                ++blocks;

                if (const auto bad = findBadSample (block); bad.isNotEmpty() && firstBad.isEmpty())
                    firstBad = bad;
            }
        }

        juce::AudioPluginInstance& plugin;
        std::atomic<bool> keepGoing { true };
        std::atomic<int> blocks { 0 };
        // Written by the audio thread without a lock. Read it only after stop(), whose join makes
        // the write visible to the test.
        juce::String firstBad;
        // Members are initialised in the order of their declaration, so the thread comes last:
        // run() starts at once and uses the flag, the counter and the string above.
        std::thread thread;
    };

    // The count is a total since the thread started, not a number of further blocks. On a stall of
    // 20 seconds the assertion leaves only this helper, and the calling test carries on.
    void waitForBlocks (const AudioThread& audio, int count)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + 20000;
        while (audio.blocks < count && juce::Time::getMillisecondCounter() < deadline)
            std::this_thread::yield();
        ASSERT_GE (audio.blocks.load(), count) << "the audio thread stalled";
    }
}

//==============================================================================
// In either format; each LV2 instance made after the last one went also starts the plug-in's
// message thread again, and stops it when it goes.
TEST (Conformance, ManyInstancesWarmAndAtOnce)
{
#ifdef TARSEL_LV2_BUNDLE
    const char* const bundles[] = { TARSEL_BUNDLE, TARSEL_LV2_BUNDLE };
#else
    const char* const bundles[] = { TARSEL_BUNDLE };  // the Windows suite has the VST3 module alone
#endif

    for (const auto* bundle : bundles)
    {
        SCOPED_TRACE (bundle);

        for (int i = 0; i < 40; ++i)
        {
            auto plugin = loadBuilt (bundle, 48000.0, 512);
            ASSERT_NE (plugin, nullptr) << "instance " << i;
            plugin->prepareToPlay (48000.0, 256);
            plugin->releaseResources();
        }
    }

    std::vector<std::unique_ptr<juce::AudioPluginInstance>> alive;
    for (int i = 0; i < 16; ++i)
        alive.push_back (loadBuilt (bundles[(size_t) i % std::size (bundles)], 48000.0, 512));

    juce::AudioBuffer<float> block (2, 128);
    juce::MidiBuffer midi;
    juce::Random random (3);

    for (auto& plugin : alive)
    {
        ASSERT_NE (plugin, nullptr);
        plugin->prepareToPlay (44100.0, 128);
        fillProgram (block, random);
        plugin->processBlock (block, midi);
        EXPECT_EQ (findBadSample (block), "");
    }
}

TEST (Conformance, EverySampleRateAndBlockSize)
{
    const double ratesHz[] = { 8000, 11025, 12345, 16000, 22050, 32000, 44100, 48000,
                               88200, 96000, 176400, 192000, 352800, 384000 };
    const int blockSizes[] = { 1, 2, 3, 17, 64, 127, 480, 512, 1000, 4096, 8192 };

    auto plugin = loadBuiltBundle (48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    const auto before = parameterValues (*plugin);
    juce::Random random (11);
    juce::MidiBuffer midi;

    for (const auto numChannels : { 2, 1 })
    {
        // By the second pass the last size of the first has been released, so the layout changes
        // while the plug-in is not prepared.
        ASSERT_TRUE (hostkit::setChannelCount (*plugin, numChannels));

        for (const auto rateHz : ratesHz)
        {
            for (const auto blockSize : blockSizes)
            {
                plugin->prepareToPlay (rateHz, blockSize);

                // Full blocks, then blocks smaller than announced (including empty ones).
                for (const auto n : { blockSize, blockSize, blockSize / 2, 0, 1, blockSize })
                {
                    // Halving rounds down: a block size of 17 gives 8 frames, and a block size of
                    // 1 gives a second empty block.
                    juce::AudioBuffer<float> block (numChannels, n);
                    fillProgram (block, random);
                    plugin->processBlock (block, midi);
                    ASSERT_EQ (findBadSample (block), "") << rateHz << " Hz, block " << blockSize << ", " << n << " frames";
                }

                plugin->releaseResources();
            }
        }
    }

    // Compared exactly, since a parameter nobody moved has no reason to differ even by rounding.
    EXPECT_EQ (parameterValues (*plugin), before) << "processing changed a parameter";
}

TEST (Conformance, PrepareReleasePrepareKeepsCompressing)
{
    auto plugin = loadBuiltBundle (48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;

    for (int cycle = 0; cycle < 20; ++cycle)
    {
        plugin->prepareToPlay (cycle % 2 == 0 ? 44100.0 : 96000.0, 512);

        for (int b = 0; b < 400; ++b)
        {
            // processBlock overwrites its input with the output, so the full-scale level has to be
            // written again before every block.
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (block.getWritePointer (ch), 1.0f, 512);
            plugin->processBlock (block, midi);
        }

        // At the defaults, full scale lies 18 dB above the threshold of -18 dB, and a ratio of 4
        // takes away three quarters of that: 13.5 dB, a gain of 0.21135. The 400 blocks last about
        // 4.6 s at 44.1 kHz and 2.1 s at 96 kHz.
        EXPECT_NEAR (block.getSample (1, 511), 0.21135f, 1.0e-3f) << "cycle " << cycle;
        plugin->releaseResources();
    }
}

TEST (Conformance, AutomationFromAnotherThreadWhileAudioRuns)
{
    auto plugin = loadBuiltBundle (48000.0, 256);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 256);

    {
        AudioThread audio (*plugin, 2, 256);
        std::atomic<bool> automating { true };

        // The lambda holds references to locals of this scope, so the thread must be joined before
        // the scope ends.
        std::thread automation ([&] {
            juce::Random random (5);
            const auto& parameters = plugin->getParameters();

            while (automating)
            {
                parameters[random.nextInt (parameters.size())]->setValue (random.nextFloat());
                std::this_thread::sleep_for (std::chrono::microseconds (50));
            }
        });

        // A stall is reported without leaving the test, so the automation thread below is still
        // told to stop and joined.
        waitForBlocks (audio, 3000);
        automating = false;
        automation.join();
        audio.stop();

        EXPECT_EQ (audio.firstBad, "");
    }

    // Whatever the automation left, the plug-in keeps it.
    const auto after = parameterValues (*plugin);
    // The audio thread has been joined by now, so these blocks run on the test's own thread
    // without two callers inside processBlock.
    juce::AudioBuffer<float> block (2, 256);
    juce::MidiBuffer midi;
    juce::Random random (1);
    for (int b = 0; b < 100; ++b)
    {
        fillProgram (block, random);
        plugin->processBlock (block, midi);
    }
    EXPECT_EQ (parameterValues (*plugin), after);
}

TEST (Conformance, StateSavedAndRestoredWhileAudioRuns)
{
    auto plugin = loadBuiltBundle (48000.0, 128);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 128);

    auto* threshold = hostkit::findParameter (*plugin, ParameterIds::threshold);
    auto* ratio = hostkit::findParameter (*plugin, ParameterIds::ratio);
    ASSERT_NE (threshold, nullptr);
    ASSERT_NE (ratio, nullptr);

    // Declared after the plug-in, so an early return stops the audio before the plug-in is
    // destroyed.
    AudioThread audio (*plugin, 2, 128);

    for (int round = 0; round < 50; ++round)
    {
        // Runs from 0.0 to 0.9 with the ratio as its complement: round 13 stores 0.3 and 0.7. The
        // 0.95 set after saving is never among the stored thresholds, so only a real restore can
        // pass the check.
        const auto thresholdValue = (float) (round % 10) / 10.0f;
        threshold->setValueNotifyingHost (thresholdValue);
        ratio->setValueNotifyingHost (1.0f - thresholdValue);

        juce::MemoryBlock state;
        plugin->getStateInformation (state);

        // A host's change travels to the processor with the next block; one that is still on its
        // way when the state arrives may land after it, in any host. Let it arrive first.
        threshold->setValueNotifyingHost (0.95f);
        // The block under way may have begun before the edit, so one more is not enough; the
        // second is sure to begin after it.
        waitForBlocks (audio, audio.blocks + 2);
        plugin->setStateInformation (state.getData(), (int) state.getSize());

        EXPECT_NEAR (threshold->getValue(), thresholdValue, 1.0e-4f) << "round " << round;
        EXPECT_NEAR (ratio->getValue(), 1.0f - thresholdValue, 1.0e-3f) << "round " << round;
    }

    // A total again: the rounds above have already waited for at least 100 of these blocks.
    waitForBlocks (audio, 200);
    audio.stop();
    EXPECT_EQ (audio.firstBad, "");
}

TEST (Conformance, ColdStartsInFreshProcesses)
{
    // Each run of the render tool loads the module into a process that has never seen it.
    for (int run = 0; run < 3; ++run)
    {
        // This only picks an unused name, so the file found afterwards was written by the tool.
        const auto out = juce::File::createTempFile (".wav");
        juce::ChildProcess process;
        ASSERT_TRUE (process.start (juce::StringArray { TARSEL_RENDER, "--seconds", "0.5", "--demo", out.getFullPathName() }));
        // Read to the end before waiting: a child whose output pipe fills up would block and never
        // exit.
        const auto output = process.readAllProcessOutput();
        process.waitForProcessToFinish (60000);
        EXPECT_EQ (process.getExitCode(), 0u) << output;
        EXPECT_TRUE (out.existsAsFile());
        out.deleteFile();
    }
}
