// A processor as the framework sometimes makes one: built only to answer a host's query and
// deleted at once, or run without ever being prepared. It must leave nothing behind (no memory,
// no file touched) and still process safely.
#include "RealtimeGuard.h"

#include <processor/ParameterIds.h>
#include <processor/Tarsel.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    struct Seen
    {
        float startingThresholdDb = 0.0f, requestedThresholdDb = 0.0f, thresholdAfterBlockDb = 0.0f;
        bool finite = true;
    };

    /** Builds a processor, moves a control, processes a block unprepared and deletes it. */
    Seen buildUseUnpreparedAndDelete()
    {
        Seen seen;
        auto processor = std::make_unique<Tarsel>();
        seen.startingThresholdDb = processor->smoothedThresholdDb;

        // A host may move a control before it ever prepares the processor.
        auto* threshold = processor->apvts.getParameter (ParameterIds::threshold);
        threshold->setValueNotifyingHost (threshold->convertTo0to1 (-30.0f));
        seen.requestedThresholdDb = processor->thresholdParam->load();

        juce::AudioBuffer<float> buffer (2, 64);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 64; ++i)
                buffer.setSample (ch, i, 0.5f * std::sin (0.1f * (float) i));

        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 64; ++i)
                seen.finite = seen.finite && std::isfinite (buffer.getSample (ch, i));

        seen.thresholdAfterBlockDb = processor->smoothedThresholdDb;
        return seen;
    }
}

TEST (Lifetime, AProcessorThatIsNeverPreparedStillWorksLeaksNothingAndTouchesNoFile)
{
    // The first processor of a process sets up what the framework keeps until the end (its string
    // pool, its timer thread, what JUCE 8 sets up at a first parameter change); counting the
    // second one sees only what a processor leaves behind.
    buildUseUnpreparedAndDelete();

    RealtimeGuard::Counts counts;
    Seen seen;

    {
        RealtimeGuard::Scope guard (counts);
        seen = buildUseUnpreparedAndDelete();
    }

    EXPECT_TRUE (seen.finite);
    EXPECT_EQ (seen.requestedThresholdDb, -30.0f);
    EXPECT_EQ (seen.startingThresholdDb, -18.0f);
    EXPECT_EQ (seen.thresholdAfterBlockDb, seen.startingThresholdDb) << "without a prepare the smoothing coefficient is 0: controls hold still";

    EXPECT_GT (counts.allocations, 0) << "the guard saw the processor being built";
    EXPECT_EQ (counts.allocations, counts.deallocations) << "memory left behind";
    EXPECT_EQ (counts.fileCalls, 0) << "a file was opened, created or looked at";
}
