// Proves the audio path real-time safe: while a host-like audio thread processes blocks, with
// parameters automated and the bypass switched from another thread, it allocates nothing and takes
// no lock. Built twice: against the processor directly, and against the built bundle through JUCE's
// VST3 hosting (TARSEL_HOSTED), where only calls made from inside the plug-in's binary are charged.
#include "RealtimeGuard.h"

#if TARSEL_HOSTED
 #include <host/BuiltBundle.h>
#else
 #include <processor/Tarsel.h>
#endif

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{
    constexpr int blockSize = 256;
    constexpr int blocksToRun = 2000;

#if TARSEL_HOSTED
    // What JUCE's VST3 wrapper, compiled into the module, costs per process call: it holds the
    // processor's uncontended callback lock around processBlock, and JUCE 7.0.5's (the shipped
    // one's) also copies one channel mapping (a small heap vector) of the input bus, which JUCE 8's
    // no longer does. Anything beyond these would be ours.
    constexpr int frameworkAllocationsPerBlock = JUCE_MAJOR_VERSION >= 8 ? 0 : 1;
    constexpr int frameworkLocksPerBlock = 1;
#else
    constexpr int frameworkAllocationsPerBlock = 0;
    constexpr int frameworkLocksPerBlock = 0;
#endif

    std::unique_ptr<juce::AudioProcessor> makeProcessor()
    {
#if TARSEL_HOSTED
        auto instance = loadBuiltBundle (48000.0, blockSize);
        EXPECT_TRUE (RealtimeGuard::attributeToModule ("Vorn Tarsel Opto.so"));
        return instance;
#else
        return std::make_unique<Tarsel>();
#endif
    }

    struct Run
    {
        int blocks = 0;
        RealtimeGuard::Counts counts;
    };

    /** Processes noise on an armed audio thread while the message thread optionally moves random
        parameters, the bypass among them.
    */
    Run runAudio (juce::AudioProcessor& processor, bool automate)
    {
        processor.prepareToPlay (48000.0, blockSize);

        std::atomic<bool> running { true };
        std::atomic<int> blocks { 0 };
        Run result;

        std::thread audio ([&] {
            juce::AudioBuffer<float> block (2, blockSize);
            juce::MidiBuffer midi;
            juce::Random random (9);

            while (running)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                        block.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

                RealtimeGuard::Counts counts;
                {
                    RealtimeGuard::Scope guard (counts);
                    processor.processBlock (block, midi);
                }

                result.counts.allocations += counts.allocations;
                result.counts.deallocations += counts.deallocations;
                result.counts.locks += counts.locks;
                ++blocks;
            }
        });

        juce::Random random (4);
        const auto& parameters = processor.getParameters();
        const auto deadline = juce::Time::getMillisecondCounter() + 60000;

        while (blocks < blocksToRun && juce::Time::getMillisecondCounter() < deadline)
        {
            if (automate)
                parameters[random.nextInt (parameters.size())]->setValueNotifyingHost (random.nextFloat());

            std::this_thread::sleep_for (std::chrono::microseconds (100));
        }

        running = false;
        audio.join();
        result.blocks = blocks;
        return result;
    }

    /** Every block ran, and the only allocations were the framework's own. */
    void expectOnlyFrameworkAllocations (const Run& run)
    {
        ASSERT_GE (run.blocks, blocksToRun);
        EXPECT_EQ (run.counts.allocations, run.blocks * frameworkAllocationsPerBlock);
        EXPECT_EQ (run.counts.deallocations, run.blocks * frameworkAllocationsPerBlock);
    }
}

TEST (RealtimeGuard, CountsExactlyWhatTheArmedThreadDoes)
{
    // Each allocation escapes through an atomic, so the compiler cannot leave any of them out.
    static std::atomic<void*> escaped { nullptr };
    const auto allocateAndFree = [] (int times) {
        for (int i = 0; i < times; ++i)
        {
            escaped = std::malloc (100);
            std::free (escaped.load());
            escaped = new int[25];
            delete[] static_cast<int*> (escaped.load());
        }
    };

    RealtimeGuard::Counts counts;
    juce::CriticalSection lock;

    {
        RealtimeGuard::Scope guard (counts);
        allocateAndFree (3);
        const juce::ScopedLock scoped (lock);
    }

    EXPECT_EQ (counts.allocations, 6);
    EXPECT_EQ (counts.deallocations, 6);
    EXPECT_EQ (counts.locks, 1);
    EXPECT_EQ (counts.fileCalls, 0);

    RealtimeGuard::Counts files;
    {
        RealtimeGuard::Scope guard (files);
        struct stat info = {};
        ::stat ("/", &info);
        ::access ("/", F_OK);
    }
    EXPECT_EQ (files.fileCalls, 2);

    // Another thread's allocations are not charged to this one: starting and joining a thread costs
    // the same with and without fifty allocations inside it, while the thread itself sees them all.
    const auto chargedForAThreadThatAllocates = [&] (int times, RealtimeGuard::Counts& insideTheThread) {
        RealtimeGuard::Counts outside;
        {
            RealtimeGuard::Scope guard (outside);
            std::thread ([&] {
                RealtimeGuard::Scope inner (insideTheThread);
                allocateAndFree (times);
            }).join();
        }
        return outside;
    };

    // The first thread of a process costs more (the C library then sets up what later threads reuse).
    RealtimeGuard::Counts first, idle, busy;
    chargedForAThreadThatAllocates (0, first);
    const auto withIdleThread = chargedForAThreadThatAllocates (0, idle);
    const auto withBusyThread = chargedForAThreadThatAllocates (25, busy);

    EXPECT_EQ (busy.allocations, 50);
    EXPECT_EQ (withBusyThread.allocations, withIdleThread.allocations);
    EXPECT_EQ (withBusyThread.deallocations, withIdleThread.deallocations);
}

TEST (Realtime, SteadyProcessingAllocatesNothingAndTakesNoLock)
{
    auto processor = makeProcessor();
    ASSERT_NE (processor, nullptr);
    const auto run = runAudio (*processor, false);

    expectOnlyFrameworkAllocations (run);
    EXPECT_EQ (run.counts.locks, run.blocks * frameworkLocksPerBlock);
}

TEST (Realtime, AutomationAndBypassChangesAllocateNothing)
{
    auto processor = makeProcessor();
    ASSERT_NE (processor, nullptr);
    const auto run = runAudio (*processor, true);

    expectOnlyFrameworkAllocations (run);

#if TARSEL_HOSTED
    // A host's parameter change reaches the processor on the audio thread, where the wrapper
    // notifies the parameter's listeners under that parameter's own uncontended lock: at most one
    // more per parameter and block.
    EXPECT_LE (run.counts.locks, run.blocks * (frameworkLocksPerBlock + (int) processor->getParameters().size()));
#else
    EXPECT_EQ (run.counts.locks, 0);
#endif
}
