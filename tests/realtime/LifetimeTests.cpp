// A processor as the framework sometimes makes one: built only to answer a host's query and
// deleted at once, or run without ever being prepared. It must leave nothing behind (no memory,
// no file touched) and still process safely.
#include "RealtimeGuard.h"

#include <processor/ParameterIds.h>
#include <processor/Tarsel.h>

#include <gtest/gtest.h>

#include <cmath>

TEST (Lifetime, AProcessorThatIsNeverPreparedStillWorksLeaksNothingAndTouchesNoFile)
{
    // The first processor of a process sets up what the framework keeps until the end (its string
    // pool, its timer thread); counting the second one sees only what a processor leaves behind.
    std::make_unique<Tarsel>().reset();

    RealtimeGuard::Counts counts;
    float startingThresholdDb = 0.0f, thresholdAfterBlockDb = 0.0f, requestedThresholdDb = 0.0f;
    bool finite = true;

    {
        RealtimeGuard::Scope guard (counts);
        auto processor = std::make_unique<Tarsel>();
        startingThresholdDb = processor->smoothedThresholdDb;

        // A host may move a control before it ever prepares the processor.
        auto* threshold = processor->apvts.getParameter (ParameterIds::threshold);
        threshold->setValueNotifyingHost (threshold->convertTo0to1 (-30.0f));
        requestedThresholdDb = processor->thresholdParam->load();

        juce::AudioBuffer<float> buffer (2, 64);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 64; ++i)
                buffer.setSample (ch, i, 0.5f * std::sin (0.1f * (float) i));

        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 64; ++i)
                finite = finite && std::isfinite (buffer.getSample (ch, i));

        thresholdAfterBlockDb = processor->smoothedThresholdDb;
        processor.reset();
    }

    EXPECT_TRUE (finite);
    EXPECT_EQ (requestedThresholdDb, -30.0f);
    EXPECT_EQ (startingThresholdDb, -18.0f);
    EXPECT_EQ (thresholdAfterBlockDb, startingThresholdDb) << "without a prepare the smoothing coefficient is 0: controls hold still";

    EXPECT_GT (counts.allocations, 0) << "the guard saw the processor being built";
    EXPECT_EQ (counts.allocations, counts.deallocations) << "memory left behind";
    EXPECT_EQ (counts.fileCalls, 0) << "a file was opened, created or looked at";
}
