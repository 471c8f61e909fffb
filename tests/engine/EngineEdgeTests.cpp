// The engine's preparation, its channel handling, the non-finite guard, the meter taps and the
// independence of the output from the host's block size.
#include "../ProcessorRig.h"

#include <processor/ParameterIds.h>

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace
{
    // Every sample is written from its channel and frame index, because a new AudioBuffer does not
    // clear its memory. Calling this again with the same signal gives an identical buffer.
    juce::AudioBuffer<float> makeBuffer (int numChannels, int numSamples, const std::function<float (int, int)>& signal)
    {
        juce::AudioBuffer<float> buffer (numChannels, numSamples);

        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (ch, i, signal (ch, i));

        return buffer;
    }

    // Works in place: the buffer holds the input before the call and the output after it, so a
    // caller that wants to compare the two has to keep a copy.
    void process (Tarsel& processor, juce::AudioBuffer<float>& buffer)
    {
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
    }

    // Program-like material: decaying noise bursts over a quiet tone, different on each channel.
    float programSample (int channel, int i)
    {
        // Each burst starts at 1 and decays over 9000 frames to exp (-7.2), about 0.0007, before
        // the next one starts, so the detector sees sudden attacks as well as long releases.
        const auto burst = std::exp (-0.0008f * (float) (i % 9000));
        // The fractional part of this large product scatters over 0 to 1 and is then stretched to
        // -1 to 1. It depends on the two indices alone, so there is no generator state to reset
        // between calls.
        const auto noise = std::sin (12.9898f * (float) i + 78.233f * (float) channel) * 43758.5453f;
        return 0.9f * burst * (2.0f * (noise - std::floor (noise)) - 1.0f) + 0.05f * std::sin (0.03f * (float) i);
    }
}

//==============================================================================
TEST (Preparation, SampleRateIsFlooredAtEightKilohertz)
{
    // The smoothing time constant is 20 ms, which is 160 frames at 8000 Hz, and 1 / 160 = 0.00625.
    const auto expectedK = (float) (1.0 - std::exp (-0.00625));

    // NaN compares false with everything and so slips past a plain "rate < 8000" check. It must
    // end at the floor like zero, a negative rate and a rate just below it.
    for (const auto rate : { 0.0, -44100.0, 7999.0, 8000.0, std::numeric_limits<double>::quiet_NaN() })
    {
        Tarsel processor;
        processor.prepareToPlay (rate, 512);

        EXPECT_EQ (processor.engineSampleRate, 8000.0) << "rate " << rate;
        EXPECT_EQ (processor.smoothingCoefficient, expectedK) << "rate " << rate;
        EXPECT_EQ (processor.getLatencySamples(), 0);
    }
}

TEST (Preparation, ResetsTheEngineButNotTheMeters)
{
    ProcessorRig rig;
    rig.set (ParameterIds::threshold, -40.0f);
    rig.runSteady (0.5, 1.0f);
    const auto publishedReductionDb = rig.processor.meterGainReductionDb.load();
    // A clearly non-zero reading is needed here, otherwise the last check would also pass if the
    // meter had been reset to 0.
    ASSERT_GT (publishedReductionDb, 10.0f);

    // The rate and block size change here, and the second identical call shows that preparing
    // again without any audio in between still leaves the state checked below.
    rig.processor.prepareToPlay (96000.0, 64);
    rig.processor.prepareToPlay (96000.0, 64);

    EXPECT_EQ (rig.processor.engineSampleRate, 96000.0);
    EXPECT_EQ (rig.processor.smoothingCoefficient, (float) (1.0 - std::exp (-1.0 / (0.02 * 96000.0))));
    EXPECT_EQ (rig.processor.detectorEnvelope, 0.0f);
    EXPECT_EQ (rig.processor.recoveryEnvelope, 0.0f);
    EXPECT_EQ (rig.processor.gainReductionDb, 0.0f);
    EXPECT_EQ (rig.processor.smoothedThresholdDb, -40.0f) << "controls start at their parameters";
    EXPECT_EQ (rig.processor.smoothedRatio, 4.0f);
    EXPECT_EQ (rig.processor.smoothedEngage, 1.0f);
    EXPECT_EQ (rig.processor.meterGainReductionDb.load(), publishedReductionDb);
}

// Hosts apply a session's values either just before or just after they prepare, and some hand the
// plug-in an empty block in between; the first sample must sound as set in every case.
TEST (Preparation, TheFirstSampleSoundsAsSetWhetherValuesComeBeforeOrAfterThePrepare)
{
    // The three orders differ in what the engine has seen by the first real block: the final
    // values already at prepare, new values after it, or new values after a block that carried no
    // frames.
    enum class Order
    {
        setThenPrepare,
        prepareThenSet,
        prepareEmptyBlockThenSet
    };

    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, float>> settings;
        float expectedGain;  // of every output sample over its input, from the first on
        float tolerance;
    };

    // Ratio 1 leaves the makeup alone: a plain gain of 10^(6/20). The engine's own power is within
    // a few units in the last place of it.
    constexpr float exact = 0.0f, plainGainTolerance = 1.0e-6f;
    // With mix at 0 only the dry signal is heard, so 12 dB of makeup must leave no trace. A
    // tolerance of 0 lets ASSERT_NEAR pass only when both values are equal.
    const Case cases[] = {
        { "bypass", { { ParameterIds::bypass, 1.0f } }, 1.0f, exact },
        { "mix 0, makeup 12", { { ParameterIds::mix, 0.0f }, { ParameterIds::makeup, 12.0f } }, 1.0f, exact },
        { "ratio 1, makeup 6", { { ParameterIds::ratio, 1.0f }, { ParameterIds::makeup, 6.0f } }, 1.9952623f, plainGainTolerance },
    };

    const auto input = makeBuffer (2, 512, programSample);

    for (const auto order : { Order::setThenPrepare, Order::prepareThenSet, Order::prepareEmptyBlockThenSet })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + ", order " + juce::String ((int) order));
            Tarsel processor;
            const auto apply = [&] {
                for (const auto& [id, value] : c.settings)
                {
                    auto* parameter = processor.apvts.getParameter (id);
                    // The host-facing setter takes a normalised 0 to 1 value, so the plain value
                    // from the table has to go through the parameter's own range first.
                    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
                }
            };

            if (order == Order::setThenPrepare)
                apply();

            processor.prepareToPlay (48000.0, 512);

            if (order == Order::prepareEmptyBlockThenSet)
            {
                // Two channels but no frames: this block must not count as the first one. If it
                // did, the values set afterwards would glide in and the first output samples would
                // miss the expected gain.
                juce::AudioBuffer<float> empty (2, 0);
                process (processor, empty);
            }

            if (order != Order::setThenPrepare)
                apply();

            auto output = input;
            process (processor, output);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < output.getNumSamples(); ++i)
                    ASSERT_NEAR (output.getSample (ch, i), input.getSample (ch, i) * c.expectedGain, c.tolerance)
                        << "channel " << ch << ", frame " << i;
        }
    }
}

TEST (Preparation, AfterTheFirstBlockChangesGlideAndTheBypassCrossfades)
{
    ProcessorRig rig;
    rig.set (ParameterIds::bypass, 1.0f);
    rig.processor.prepareToPlay (ProcessorRig::sampleRateHz, 512);
    EXPECT_EQ (rig.processor.smoothedEngage, 0.0f) << "bypassed from the start";
    // Full bypass returns the input exactly. This run also gets the first block out of the way, so
    // the changes below glide instead of being taken over at once.
    EXPECT_EQ (rig.runSteady (0.1, 0.5f), 0.5f);

    // One time constant (20 ms) after a change, 63 % of the way; 99 % within 100 ms.
    const auto oneTimeConstant = 1.0f - std::exp (-1.0f);
    // A fraction of the distance travelled: 0.01 for the engage control, which moves from 0 to 1,
    // and 0.22 dB for the threshold, which moves by 22 dB.
    constexpr float partWayTolerance = 0.01f;

    rig.set (ParameterIds::bypass, 0.0f);
    rig.set (ParameterIds::threshold, -40.0f);
    rig.runSteady (0.020, 0.0f);
    EXPECT_NEAR (rig.processor.smoothedEngage, oneTimeConstant, partWayTolerance);
    // The threshold starts from its default of -18 dB and heads for -40 dB, so after one time
    // constant it should be near -18 - 22 * 0.632 = -31.9 dB.
    EXPECT_NEAR (rig.processor.smoothedThresholdDb, -18.0f - 22.0f * oneTimeConstant, 22.0f * partWayTolerance);

    // Together with the first 20 ms this makes five time constants. What remains is exp (-5),
    // about 0.7 % of the way, or 0.15 dB of the threshold's 22 dB.
    rig.runSteady (0.080, 0.0f);
    EXPECT_NEAR (rig.processor.smoothedEngage, 1.0f, 0.01f);
    EXPECT_NEAR (rig.processor.smoothedThresholdDb, -40.0f, 0.22f);
}

//==============================================================================
TEST (Channels, MonoIsDetectedOnItsOneChannel)
{
    ProcessorRig rig;
    const auto out = rig.runSteady (2.0, -1.0f, 1);

    // Full scale lies 18 dB over the default threshold, and at ratio 4 three quarters of that are
    // taken off: 13.5 dB, a gain of 10^(-13.5 / 20) = 0.21135. The negative input shows that
    // detection uses the magnitude and the output keeps its sign.
    EXPECT_NEAR (rig.processor.meterGainReductionDb.load(), 13.5f, 0.01f);
    EXPECT_NEAR (out, -0.21135f, 1.0e-4f);
}

TEST (Channels, StereoIsLinkedOnTheLouderChannel)
{
    ProcessorRig rig;
    // On its own the left channel, at -40 dB, would stay below the threshold and pass unchanged,
    // so any reduction on it must come from the right channel.
    auto buffer = makeBuffer (2, 96000, [] (int ch, int) { return ch == 0 ? 0.01f : 1.0f; });
    process (rig.processor, buffer);

    EXPECT_NEAR (rig.processor.meterGainReductionDb.load(), 13.5f, 0.01f);
    EXPECT_NEAR (buffer.getSample (0, 95999), 0.01f * 0.21135f, 1.0e-6f) << "the quiet side gets the same gain";
}

TEST (Channels, ChannelsBeyondTheSecondPassUntouched)
{
    ProcessorRig rig;
    auto buffer = makeBuffer (3, 48000, [] (int, int i) { return 0.9f * std::sin (0.05f * (float) i); });
    const auto original = makeBuffer (3, 48000, [] (int, int i) { return 0.9f * std::sin (0.05f * (float) i); });
    process (rig.processor, buffer);

    for (int i = 0; i < 48000; ++i)
        ASSERT_EQ (buffer.getSample (2, i), original.getSample (2, i)) << "frame " << i;

    // Shows that the block really was compressed, as the equality above would also hold for a
    // processor that did nothing. The sine is at about -0.2 on this frame, well away from a zero
    // crossing.
    EXPECT_LT (std::abs (buffer.getSample (0, 47999)), std::abs (original.getSample (0, 47999)));
}

//==============================================================================
TEST (Guard, ANonFiniteSampleSilencesTheFrameAndRestartsTheDetector)
{
    for (const auto bad : { std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN() })
    {
        // Both sides are tried because one bad channel has to silence the whole frame, not just
        // itself.
        for (const auto badChannel : { 0, 1 })
        {
            SCOPED_TRACE (juce::String (bad) + " on channel " + juce::String (badChannel));
            ProcessorRig rig;
            // Settles the gain at 0.21135 first, so that the frame before the bad sample and the
            // frame after it are clearly told apart: about 0.21 against nearly 1.
            rig.runSteady (1.0, 1.0f);

            auto buffer = makeBuffer (2, 64, [&] (int ch, int i) { return (i == 10 && ch == badChannel) ? bad : 1.0f; });
            process (rig.processor, buffer);

            EXPECT_EQ (buffer.getSample (0, 10), 0.0f);
            EXPECT_EQ (buffer.getSample (1, 10), 0.0f);
            EXPECT_NEAR (buffer.getSample (0, 9), 0.21135f, 1.0e-3f);
            EXPECT_GT (buffer.getSample (0, 11), 0.99f) << "the next frame compresses from rest";

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 64; ++i)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));

            EXPECT_NEAR (rig.processor.meterOutputPeak.load(), 1.0f, 0.01f) << "the silenced frame counts as 0";
        }
    }
}

TEST (Guard, OutputStaysFiniteForHugeInput)
{
    ProcessorRig rig;
    rig.set (ParameterIds::makeup, 24.0f);
    // The input is at 600 dB, 618 dB over the threshold, so the reduction heads for 0.75 * 618 =
    // 463.5 dB. Even before the attack takes hold, 24 dB of makeup gives about 1.6e31, still
    // inside the range of a float.
    const auto out = rig.runSteady (0.5, 1.0e30f);

    EXPECT_TRUE (std::isfinite (out));
    EXPECT_GT (rig.processor.meterGainReductionDb.load(), 400.0f);
}

//==============================================================================
TEST (MeterTaps, ZeroBeforeTheFirstBlockAndPerBlockAfter)
{
    Tarsel processor;
    EXPECT_EQ (processor.meterGainReductionDb.load(), 0.0f);
    EXPECT_EQ (processor.meterInputPeak.load(), 0.0f);
    EXPECT_EQ (processor.meterOutputPeak.load(), 0.0f);

    processor.prepareToPlay (48000.0, 512);
    // The single largest sample is negative and sits late in the block, so a peak of exactly 1
    // needs both the magnitude and a scan of the whole block.
    auto loud = makeBuffer (2, 48000, [] (int, int i) { return i == 47000 ? -1.0f : 0.5f; });
    process (processor, loud);
    EXPECT_EQ (processor.meterInputPeak.load(), 1.0f);
    const auto reductionDb = processor.meterGainReductionDb.load();
    EXPECT_GT (reductionDb, 0.0f);

    // A block of no samples repeats the reduction and publishes zero peaks.
    juce::AudioBuffer<float> empty (2, 0);
    process (processor, empty);
    EXPECT_EQ (processor.meterGainReductionDb.load(), reductionDb);
    EXPECT_EQ (processor.meterInputPeak.load(), 0.0f);
    EXPECT_EQ (processor.meterOutputPeak.load(), 0.0f);

    // A buffer without channels changes nothing at all.
    processor.meterInputPeak.store (0.25f);
    // The block before this one left the input peak at 0, so the 0.25 stored by hand survives only
    // if nothing is published for this buffer.
    juce::AudioBuffer<float> noChannels (0, 64);
    process (processor, noChannels);
    EXPECT_EQ (processor.meterInputPeak.load(), 0.25f);
}

TEST (BlockSize, OutputDoesNotDependOnHowTheHostSlicesIt)
{
    constexpr int length = 48000;
    const auto input = makeBuffer (2, length, programSample);

    const auto render = [&] (int blockSize) {
        ProcessorRig rig;
        // The low threshold and quick attack keep the gain moving, so a value updated once per
        // block instead of once per frame would show as a difference.
        rig.set (ParameterIds::threshold, -30.0f);
        rig.set (ParameterIds::attack, 3.0f);
        auto output = input;

        for (int start = 0; start < length; start += blockSize)
        {
            // The last slice takes what is left: with blocks of 512, the 94th has 384 frames.
            const auto n = std::min (blockSize, length - start);
            // This buffer refers to the samples of output from frame start on and owns no memory,
            // so processing it writes straight into the full-length result.
            juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), 2, start, n);
            process (rig.processor, view);
        }

        return output;
    };

    const auto reference = render (512);

    // The sizes run from a single frame to the whole signal in one call. Sizes such as 7 and 4096
    // do not divide the length and so end on a short slice.
    for (const auto blockSize : { 1, 7, 64, 480, 4096, length })
    {
        const auto output = render (blockSize);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
                ASSERT_EQ (output.getSample (ch, i), reference.getSample (ch, i))
                    << "block size " << blockSize << ", channel " << ch << ", frame " << i;
    }
}
