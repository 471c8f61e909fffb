// Proves the audio path real-time safe: while a host-like audio thread processes blocks, with
// parameters automated and the bypass switched from another thread, it allocates nothing, takes no
// lock and makes no system call. Built twice: against the processor directly, and against the built
// bundles through JUCE's VST3 and LV2 hosting (TARSEL_HOSTED), where only calls made from inside the
// plug-in's binary are charged, also with the editor open in a window on a private X display while
// the host automates every parameter in every block.
#include "RealtimeGuard.h"

#if TARSEL_HOSTED
 #include <host/BuiltBundle.h>
 #include <processor/ParameterIds.h>
 #include <rawvst3/RawVst3.h>
 #include <windowrig/WindowRig.h>
#else
 #include <processor/Tarsel.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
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
    constexpr int vst3WrapperAllocationsPerBlock = JUCE_MAJOR_VERSION >= 8 ? 0 : 1;
    constexpr int vst3WrapperLocksPerBlock = 1;
#endif

    struct Run
    {
        int blocks = 0;
        RealtimeGuard::Counts counts;
    };

    /** How the parameters move while the audio runs. */
    enum class Automation
    {
        none,
        randomFromMessageThread,  // one random parameter at a time, the bypass among them
        everyParameterEveryBlock  // as a host's automation: set on the audio thread before each block
    };

    /** Processes noise on an armed audio thread while the parameters move as asked. With an editor
        open, the main thread runs the message loop, as a host's does.
    */
    Run runAudio (juce::AudioProcessor& processor, Automation automation, bool withEditorOpen = false)
    {
        // With an editor open the plug-in was prepared before it opened, as hosts do: JUCE's LV2
        // hosting makes a new instance, and a new UI, whenever it prepares.
        if (! withEditorOpen)
            processor.prepareToPlay (48000.0, blockSize);

        std::atomic<bool> running { true };
        std::atomic<int> blocks { 0 };
        Run result;
        const auto& parameters = processor.getParameters();

        std::thread audio ([&] {
            juce::AudioBuffer<float> block (2, blockSize);
            juce::MidiBuffer midi;
            juce::Random random (9);

            while (running)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                        block.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

                // Each value in the other half of the range from the last, and a switch on and off,
                // so that every parameter changes in every block.
                if (automation == Automation::everyParameterEveryBlock)
                {
                    const auto upper = blocks % 2 == 0;  // the switches start off: on first

                    for (auto* parameter : parameters)
                        parameter->setValue (parameter->getNumSteps() == 2 ? (upper ? 1.0f : 0.0f)
                                                                           : (upper ? 0.55f : 0.0f) + 0.45f * random.nextFloat());
                }

                RealtimeGuard::Counts counts;
                {
                    RealtimeGuard::Scope guard (counts);
                    processor.processBlock (block, midi);
                }

                result.counts.allocations += counts.allocations;
                result.counts.deallocations += counts.deallocations;
                result.counts.locks += counts.locks;
                result.counts.systemCalls += counts.systemCalls;
                ++blocks;
            }
        });

        juce::Random random (4);
        const auto deadline = juce::Time::getMillisecondCounter() + 60000;

        while (blocks < blocksToRun && juce::Time::getMillisecondCounter() < deadline)
        {
            if (automation == Automation::randomFromMessageThread)
                parameters[random.nextInt (parameters.size())]->setValueNotifyingHost (random.nextFloat());

            if (withEditorOpen)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (1);  // a host's UI: timers, idle
            else
                std::this_thread::sleep_for (std::chrono::microseconds (100));
        }

        running = false;
        audio.join();
        result.blocks = blocks;
        return result;
    }

    /** Every block ran, the only allocations were the framework's own, and no system call. */
    void expectOnlyFrameworkAllocations (const Run& run, int allocationsPerBlock)
    {
        ASSERT_GE (run.blocks, blocksToRun);

        if (! RealtimeGuard::counting)
            return;  // a sanitizer's build: the threads ran for the sanitizer to judge

        EXPECT_EQ (run.counts.allocations, run.blocks * allocationsPerBlock);
        EXPECT_EQ (run.counts.deallocations, run.blocks * allocationsPerBlock);
        EXPECT_EQ (run.counts.systemCalls, 0);
    }
}

TEST (RealtimeGuard, CountsExactlyWhatTheArmedThreadDoes)
{
    if (! RealtimeGuard::counting)
        GTEST_SKIP() << "a sanitizer's build has no hooks to count with";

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
    EXPECT_EQ (counts.systemCalls, 0);

    RealtimeGuard::Counts files;
    {
        RealtimeGuard::Scope guard (files);
        struct stat info = {};
        ::stat ("/", &info);
        ::access ("/", F_OK);
    }
    EXPECT_EQ (files.fileCalls, 2);

    RealtimeGuard::Counts calls;
    {
        RealtimeGuard::Scope guard (calls);
        int fds[2] = {};
        ASSERT_EQ (::pipe (fds), 0);
        char byte = 1;
        EXPECT_EQ (::write (fds[1], &byte, 1), 1);
        EXPECT_EQ (::read (fds[0], &byte, 1), 1);
        ::close (fds[0]);
        ::close (fds[1]);
        ::usleep (1);
    }
    EXPECT_EQ (calls.systemCalls, 3);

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

#if ! TARSEL_HOSTED
TEST (Realtime, SteadyProcessingAllocatesNothingAndTakesNoLock)
{
    Tarsel processor;
    const auto run = runAudio (processor, Automation::none);

    expectOnlyFrameworkAllocations (run, 0);
    EXPECT_EQ (run.counts.locks, 0);
}

TEST (Realtime, AutomationAndBypassChangesAllocateNothing)
{
    Tarsel processor;
    const auto run = runAudio (processor, Automation::randomFromMessageThread);

    expectOnlyFrameworkAllocations (run, 0);
    EXPECT_EQ (run.counts.locks, 0);
}

// Hosts may prepare again on their audio thread: Ardour, when plug-ins stop with the transport,
// deactivates and activates an LV2 plug-in there, and the LV2 client's activate is a prepare.
TEST (Realtime, PreparingAgainOnTheAudioThreadAllocatesNothingAndTakesNoLock)
{
    Tarsel processor;
    processor.prepareToPlay (48000.0, blockSize);

    RealtimeGuard::Counts counts;
    {
        RealtimeGuard::Scope guard (counts);
        processor.prepareToPlay (44100.0, blockSize);
        processor.prepareToPlay (48000.0, blockSize);
    }

    EXPECT_EQ (counts.allocations, 0);
    EXPECT_EQ (counts.locks, 0);
    EXPECT_EQ (counts.fileCalls, 0);
    EXPECT_EQ (counts.systemCalls, 0);
}
#endif

#if TARSEL_HOSTED
//==============================================================================
namespace
{
    /** One of the built bundles as a host loads it, and what its framework costs per block. */
    struct HostedFormat
    {
        const char* name;
        const char* bundle;
        const char* binary;  // the end of the loaded binary's file name
        int allocationsPerBlock;
        int locksPerBlock;
        int locksPerChangedParameter;
    };

    // A parameter that a host changes on the audio thread is set there, and the framework notifies
    // its listeners under two uncontended locks of its own: the parameter's listener list and the
    // value-tree state's. JUCE's VST3 wrapper adds the allocation and lock of every block above;
    // the LV2 client is ours and adds nothing.
    constexpr HostedFormat vst3 { "VST3", TARSEL_BUNDLE, "Vorn Tarsel Opto.so", vst3WrapperAllocationsPerBlock, vst3WrapperLocksPerBlock, 2 };
    constexpr HostedFormat lv2 { "LV2", TARSEL_LV2_BUNDLE, "vorn-tarsel-opto.so", 0, 0, 2 };

    std::unique_ptr<juce::AudioPluginInstance> loadFormat (const HostedFormat& format)
    {
        auto instance = loadBuilt (format.bundle, 48000.0, blockSize);
        EXPECT_TRUE (RealtimeGuard::attributeToModule (format.binary));
        return instance;
    }

    /** The plug-in's editor in a host's window on the private display, as a DAW opens it. */
    class OpenEditor final
    {
    public:
        explicit OpenEditor (juce::AudioProcessor& processor)
            : editor (processor.createEditorIfNeeded())
        {
            if (editor != nullptr)
                window = std::make_unique<windowrig::HostWindow> (*editor);
        }

        ~OpenEditor()
        {
            if (window != nullptr)
                windowrig::closeEditor (*window, editor);
        }

        /** The plug-in's faceplate is on screen in the host's window. */
        bool showsTheFaceplate() const
        {
            if (editor == nullptr)
                return false;

            const auto scale = (float) editor->getWidth() / 1100.0f;
            return windowrig::showsFaceplate (windowrig::waitForFaceplate (*editor, scale), scale);
        }

    private:
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        std::unique_ptr<windowrig::HostWindow> window;
    };

    class HostedRealtime : public ::testing::TestWithParam<HostedFormat>
    {
    };
}

TEST_P (HostedRealtime, SteadyAndAutomatedFromTheMessageThread)
{
    const auto format = GetParam();
    auto processor = loadFormat (format);
    ASSERT_NE (processor, nullptr);

    const auto steady = runAudio (*processor, Automation::none);
    expectOnlyFrameworkAllocations (steady, format.allocationsPerBlock);

    if (RealtimeGuard::counting)
    {
        EXPECT_EQ (steady.counts.locks, steady.blocks * format.locksPerBlock);
    }

    const auto automated = runAudio (*processor, Automation::randomFromMessageThread);
    expectOnlyFrameworkAllocations (automated, format.allocationsPerBlock);

    if (RealtimeGuard::counting)
    {
        EXPECT_LE (automated.counts.locks, automated.blocks * (format.locksPerBlock + format.locksPerChangedParameter));
    }
}

TEST_P (HostedRealtime, EditorOpenWhileTheHostAutomatesEveryParameterEveryBlock)
{
    ASSERT_TRUE (windowrig::useVirtualDisplay()) << "Xvfb did not start";
    const auto format = GetParam();
    auto processor = loadFormat (format);
    ASSERT_NE (processor, nullptr);
    processor->prepareToPlay (48000.0, blockSize);

    OpenEditor editor (*processor);
    ASSERT_TRUE (editor.showsTheFaceplate());

    // The editor follows every change at its next tick; the audio thread only sets the values.
    const auto run = runAudio (*processor, Automation::everyParameterEveryBlock, true);
    expectOnlyFrameworkAllocations (run, format.allocationsPerBlock);

    // At most the framework's: its per-block locks and two for each parameter in each block.
    if (RealtimeGuard::counting)
    {
        EXPECT_LE (run.counts.locks, run.blocks * (format.locksPerBlock + format.locksPerChangedParameter * (int) ParameterIds::all.size()));
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedRealtime, ::testing::Values (vst3, lv2),
                          [] (const ::testing::TestParamInfo<HostedFormat>& tested) { return std::string (tested.param.name); });

// A host that sends points inside its blocks, as Ardour does: the module runs each such block as
// several calls of the framework's process, one from each point on, and adds nothing of its own to
// what the framework costs per call and per changed parameter.
TEST (HostedRealtimeParts, PointsInsideBlocksCostOnlyTheFrameworksPartsAndChanges)
{
    rawvst3::Instance instance (TARSEL_BUNDLE, 48000.0, blockSize);
    ASSERT_TRUE (instance.ready);
    EXPECT_TRUE (RealtimeGuard::attributeToModule (vst3.binary));

    const auto ids = instance.parameterIds();
    ASSERT_GE (ids.size(), ParameterIds::all.size());

    std::vector<float> left (blockSize), right (blockSize);
    float* channels[] = { left.data(), right.data() };
    juce::Random random (29);
    RealtimeGuard::Counts counts;
    int parts = 0, points = 0;

    for (int block = 0; block < blocksToRun; ++block)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            left[(size_t) i] = random.nextFloat() - 0.5f;
            right[(size_t) i] = random.nextFloat() - 0.5f;
        }

        // Three parameters with two points each at random offsets; the block's parts start at 0
        // and at every other offset among them.
        rawvst3::Changes changes;
        std::vector<int> starts { 0 };

        for (int p = 0; p < 3; ++p)
        {
            const auto id = ids[(size_t) random.nextInt ((int) ParameterIds::all.size())];
            auto first = random.nextInt (blockSize), second = random.nextInt (blockSize);
            if (first > second)
                std::swap (first, second);

            changes.add (id, first, random.nextDouble());
            changes.add (id, second, random.nextDouble());
            starts.insert (starts.end(), { first, second });
            points += 2;
        }

        std::sort (starts.begin(), starts.end());
        parts += (int) (std::unique (starts.begin(), starts.end()) - starts.begin());

        RealtimeGuard::Counts blockCounts;
        {
            const RealtimeGuard::Scope armed (blockCounts);
            instance.process (channels, channels, blockSize, (Steinberg::int64) block * blockSize, &changes);
        }

        counts.allocations += blockCounts.allocations;
        counts.deallocations += blockCounts.deallocations;
        counts.locks += blockCounts.locks;
        counts.systemCalls += blockCounts.systemCalls;
        counts.fileCalls += blockCounts.fileCalls;
    }

    if (! RealtimeGuard::counting)
        return;  // a sanitizer's build: the split blocks ran for the sanitizer to judge

    EXPECT_EQ (counts.allocations, parts * vst3WrapperAllocationsPerBlock);
    EXPECT_EQ (counts.deallocations, parts * vst3WrapperAllocationsPerBlock);
    EXPECT_LE (counts.locks, parts * vst3WrapperLocksPerBlock + points * vst3.locksPerChangedParameter);
    EXPECT_EQ (counts.systemCalls, 0);
    EXPECT_EQ (counts.fileCalls, 0);
}
#endif
