// Hostile input: non-finite, denormal and huge samples, full-scale squares and DC, under several
// settings. Finite input must give finite, non-denormal output; after non-finite input the
// compressor must recover and compress normally again.
#include "../ProcessorRig.h"

#include <processor/ParameterIds.h>

#include <gtest/gtest.h>

#include <limits>

namespace
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float smallestDenormal = std::numeric_limits<float>::denorm_min();
    constexpr float largestFloat = std::numeric_limits<float>::max();

    // The sample function must depend on nothing but its arguments: the test calls it once to fill
    // a block and again after processing to learn what the input was.
    struct Input
    {
        const char* name;
        std::function<float (int channel, int frame)> sample;
        bool recoversWithinSeconds;  // huge levels charge the slow follower for a minute
    };

    // The three non-finite rows hit frame 0, so a fresh processor meets a bad sample first. Their
    // periods 97, 101 and 89 share no factor with the block length of 512, so bad frames move
    // through the block: with 97, frame 582 is offset 70 of the second block. The denormal row
    // peaks at 999 times the smallest denormal, about 1.4e-42, still below the normal range.
    const Input inputs[] = {
        // clang-format off
        { "NaN every 97th frame",     [] (int, int i) { return i % 97 == 0 ? nan : 0.5f; },                true },
        { "+Inf on the left",         [] (int ch, int i) { return ch == 0 && i % 101 == 0 ? inf : 0.5f; }, true },
        { "-Inf on the right",        [] (int ch, int i) { return ch == 1 && i % 89 == 0 ? -inf : 0.5f; }, true },
        { "denormals",                [] (int, int i) { return (i % 2 ? 1.0f : -1.0f) * smallestDenormal * (float) (i % 1000); }, true },
        { "denormals after signal",   [] (int, int i) { return i < 24000 ? 0.9f : 1.0e-39f; },             true },
        { "1e30",                     [] (int, int i) { return i % 2 ? 1.0e30f : -1.0e30f; },              false },
        { "largest float",            [] (int, int) { return largestFloat; },                             false },
        { "full-scale square",        [] (int, int i) { return (i / 24) % 2 ? 1.0f : -1.0f; },            true },
        { "DC +1",                    [] (int, int) { return 1.0f; },                                     true },
        { "DC -1 on one side",        [] (int ch, int) { return ch == 0 ? -1.0f : 0.0f; },                true },
        // clang-format on
    };

    // Applied to a new rig before its first block; a parameter it leaves alone keeps its default.
    struct Setting
    {
        const char* name;
        std::function<void (ProcessorRig&)> apply;
    };

    const Setting settings[] = {
        // clang-format off
        { "defaults",                [] (ProcessorRig&) {} },
        { "hard: -48 dB, 12:1, 1 ms, +24 dB makeup", [] (ProcessorRig& rig)
            {
                rig.set (ParameterIds::threshold, -48.0f);
                rig.set (ParameterIds::ratio, 12.0f);
                rig.set (ParameterIds::attack, 1.0f);
                rig.set (ParameterIds::makeup, 24.0f);
            } },
        { "half mix",                [] (ProcessorRig& rig) { rig.set (ParameterIds::mix, 0.5f); } },
        { "bypassed",                [] (ProcessorRig& rig) { rig.set (ParameterIds::bypass, 1.0f); } },
        // clang-format on
    };

    // Zero passes because its class is FP_ZERO, while 1.0e-39f is subnormal and fails, as do NaN
    // and infinity.
    bool isNormalOrZero (float x)
    {
        return std::isfinite (x) && std::fpclassify (x) != FP_SUBNORMAL;
    }
}

TEST (BadAudio, OutputStaysFiniteAndNormalAndRecovers)
{
    // Rounded up to whole blocks: 94 blocks of 512 run, 48128 frames.
    constexpr int frames = 48000;

    for (const auto& setting : settings)
    {
        for (const auto& input : inputs)
        {
            SCOPED_TRACE (std::string (setting.name) + ", " + input.name);
            // A new rig for each pair, so envelopes charged by one input cannot affect the next.
            ProcessorRig rig;
            setting.apply (rig);

            for (int start = 0; start < frames; start += 512)
            {
                juce::AudioBuffer<float> block (2, 512);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 512; ++i)
                        block.setSample (ch, i, input.sample (ch, start + i));

                juce::MidiBuffer midi;
                // The output replaces the input in the same buffer, so the checks below compute
                // the input again.
                rig.processor.processBlock (block, midi);

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 512; ++i)
                    {
                        const auto in = input.sample (ch, start + i);
                        const auto out = block.getSample (ch, i);
                        // One bad channel condemns the whole frame: with +Inf on the left at frame
                        // 101, the right channel's 0.5 must come out as 0 too.
                        const auto frameIsFinite = std::isfinite (input.sample (0, start + i))
                                                && std::isfinite (input.sample (1, start + i));

                        // Fatal assertions, so the test ends at the first bad sample instead of
                        // reporting thousands.
                        if (frameIsFinite)
                            ASSERT_TRUE (isNormalOrZero (out)) << "in " << in << " out " << out << " at " << start + i;
                        else
                            ASSERT_EQ (out, 0.0f) << "a frame with a non-finite sample is silenced";
                    }
            }

            // These persist from block to block, and a bypassed or silenced output could hide a
            // NaN in them, so they are read directly.
            EXPECT_TRUE (std::isfinite (rig.processor.detectorEnvelope));
            EXPECT_TRUE (std::isfinite (rig.processor.recoveryEnvelope));
            EXPECT_TRUE (isNormalOrZero (rig.processor.meterOutputPeak.load()));

            // After ordinary levels, or after non-finite samples (which restart the detector), a
            // steady full-scale signal is compressed as usual.
            rig.runSteady (2.0, 1.0f);
            EXPECT_TRUE (std::isfinite (rig.processor.meterGainReductionDb.load()));

            // The name is compared as text, so renaming that row would silently skip this check.
            // The figure belongs to the default threshold of -18 dB and ratio 4: 18 dB over, times
            // 0.75, is 13.5 dB.
            if (input.recoversWithinSeconds && std::string (setting.name) == "defaults")
            {
                EXPECT_NEAR (rig.processor.meterGainReductionDb.load(), 13.5f, 0.01f);
            }
        }
    }
}
