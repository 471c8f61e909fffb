// The compressor's audible behaviour against analytic figures: static curve, settling, recovery,
// bypass and mix, measured after the controls and envelopes have settled.
#include "../ProcessorRig.h"

#include <processor/ParameterIds.h>

#include <gtest/gtest.h>

namespace
{
    constexpr float reductionToleranceDb = 0.01f;
    constexpr float gainTolerance = 1.0e-4f;

    float reductionDb (const ProcessorRig& rig) { return rig.processor.meterGainReductionDb.load(); }
}

//==============================================================================
struct CurvePoint
{
    float overDb, ratio, expectedReductionDb;
};

class StaticCurve : public ::testing::TestWithParam<CurvePoint>
{
};

TEST_P (StaticCurve, SteadyLevelSettlesOnTheSoftKneeCurve)
{
    const auto point = GetParam();
    ProcessorRig rig;
    rig.set (ParameterIds::ratio, point.ratio);

    const auto thresholdDb = -18.0f;
    const auto level = ProcessorRig::dbToGain (thresholdDb + point.overDb);
    const auto out = rig.runSteady (1.5, level);

    EXPECT_NEAR (reductionDb (rig), point.expectedReductionDb, reductionToleranceDb)
        << "overshoot " << point.overDb << " dB at ratio " << point.ratio;
    EXPECT_NEAR (out, level * ProcessorRig::dbToGain (-point.expectedReductionDb), level * gainTolerance);
}

// Ratio 4 gives slope 0.75; the knee is 6 dB wide and centred on the threshold.
// clang-format off
INSTANTIATE_TEST_SUITE_P (Ratio4AndOthers, StaticCurve, ::testing::Values (
    CurvePoint { -12.0f, 4.0f, 0.0f },
    CurvePoint {  -3.5f, 4.0f, 0.0f },
    CurvePoint {   0.0f, 4.0f, 0.5625f },
    CurvePoint {   1.5f, 4.0f, 0.75f * 4.5f * 4.5f / 12.0f },
    CurvePoint {   3.5f, 4.0f, 2.625f },
    CurvePoint {   6.0f, 4.0f, 4.5f },
    CurvePoint {  18.0f, 4.0f, 13.5f },
    CurvePoint {  10.0f, 1.0f, 0.0f },
    CurvePoint {  10.0f, 12.0f, 10.0f * 11.0f / 12.0f }));
// clang-format on

TEST (Compression, FullScaleInputSettlesAtThirteenAndAHalfDecibels)
{
    ProcessorRig rig;
    const auto out = rig.runSteady (2.0, 1.0f);

    EXPECT_NEAR (reductionDb (rig), 13.5f, reductionToleranceDb);
    EXPECT_NEAR (out, 0.21135f, 1.0e-4f);
    EXPECT_NEAR (rig.processor.meterInputPeak.load(), 1.0f, 0.0f);
    EXPECT_NEAR (rig.processor.meterOutputPeak.load(), 0.21135f, 1.0e-4f);
}

//==============================================================================
// Release 50 ms. After 2 s of full scale the follower holds 1 - e^(-2/0.75) = 0.93 of the level;
// the fast envelope meets 0.55 of it after about 36 ms (about 8.9 dB of reduction left), and from
// there the follower's 0.75 s decay needs about 1.3 s to bring the level under the knee.
TEST (Compression, RecoveryAfterSustainedMaterialIsTwoStaged)
{
    ProcessorRig rig;
    rig.set (ParameterIds::release, 50.0f);
    rig.runSteady (2.0, 1.0f);
    ASSERT_NEAR (reductionDb (rig), 13.5f, reductionToleranceDb);

    rig.runSteady (0.036, 0.0f);
    EXPECT_NEAR (reductionDb (rig), 8.9f, 0.4f) << "the fast stage ends about 5 dB below the held level";

    rig.runSteady (1.0 - 0.036, 0.0f);
    EXPECT_GT (reductionDb (rig), 0.5f) << "after 1 s the slow stage is still holding the gain down";

    rig.runSteady (0.5, 0.0f);
    EXPECT_EQ (reductionDb (rig), 0.0f) << "1.5 s after the end the gain has fully recovered";
}

// A 5 ms burst charges the envelope to 1 - e^(-0.5) = 0.39 and the follower hardly at all: the
// gain returns at the release pace, crossing the knee's lower end after 50 ms * ln(0.39 / 0.089).
TEST (Compression, RecoveryAfterAShortBurstFollowsTheRelease)
{
    ProcessorRig rig;
    rig.set (ParameterIds::release, 50.0f);
    rig.runSteady (0.5, 0.0f);

    rig.runSteady (0.005, 1.0f);
    EXPECT_GT (reductionDb (rig), 3.0f);

    rig.runSteady (0.060, 0.0f);
    EXPECT_GT (reductionDb (rig), 0.0f) << "60 ms after the burst the release is still running";

    rig.runSteady (0.025, 0.0f);
    EXPECT_EQ (reductionDb (rig), 0.0f) << "85 ms after the burst the gain is back";
}

TEST (Compression, SilenceAfterSignalDecaysToTrueZero)
{
    ProcessorRig rig;
    rig.runSteady (0.5, 0.8f);
    rig.runSteady (40.0, 0.0f);  // the 0.75 s follower needs about 35 s to fall below 1e-20

    EXPECT_EQ (rig.processor.detectorEnvelope, 0.0f);
    EXPECT_EQ (rig.processor.recoveryEnvelope, 0.0f);
    EXPECT_EQ (reductionDb (rig), 0.0f);
}

//==============================================================================
TEST (Compression, BypassCrossfadesWithATwentyMillisecondTimeConstant)
{
    for (const auto viaParameter : { true, false })
    {
        SCOPED_TRACE (viaParameter ? "bypass parameter" : "forced bypass");
        ProcessorRig rig;
        rig.runSteady (2.0, 1.0f);
        const auto wetGain = ProcessorRig::dbToGain (-13.5f);

        if (viaParameter)
            rig.set (ParameterIds::bypass, 1.0f);

        // One 20 ms block: the engage weight falls to (1 - k)^960 = e^-1.
        juce::AudioBuffer<float> block (2, 960);
        juce::MidiBuffer midi;
        block.clear();
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (block.getWritePointer (ch), 1.0f, 960);

        if (viaParameter)
            rig.processor.processBlock (block, midi);
        else
            rig.processor.processBlockBypassed (block, midi);

        const auto weight = std::exp (-1.0f);
        EXPECT_NEAR (block.getSample (0, 959), weight * (wetGain - 1.0f) + 1.0f, 1.0e-3f);
        EXPECT_GT (block.getSample (0, 100), wetGain) << "the fade starts without a jump";
        EXPECT_NEAR (reductionDb (rig), 13.5f, reductionToleranceDb) << "the meter keeps following the input";

        if (viaParameter)
        {
            const auto sine = [] (int i) { return 0.9f * std::sin (0.01f * (float) i); };
            const auto last = rig.run (ProcessorRig::samples (1.0), sine);
            EXPECT_EQ (last, sine (rig.position - 1)) << "once faded out the output is the input, sample for sample";

            rig.set (ParameterIds::bypass, 0.0f);
            rig.runSteady (0.5, 1.0f);
            EXPECT_NEAR (rig.processor.meterOutputPeak.load(), wetGain, 1.0e-4f) << "and fades back in";
        }
    }
}

TEST (Compression, MixZeroIsTheDryInputWhateverTheMakeup)
{
    ProcessorRig rig;
    rig.set (ParameterIds::mix, 0.0f);
    rig.set (ParameterIds::makeup, 24.0f);
    rig.runSteady (1.0, 1.0f);

    const auto out = rig.run (480, [] (int i) { return 0.75f + 0.0001f * (float) (i % 7); });

    EXPECT_EQ (out, 0.75f + 0.0001f * (float) ((rig.position - 1) % 7));
    EXPECT_NEAR (reductionDb (rig), 13.5f, 0.1f) << "the meter still shows the compressor's work";
    EXPECT_EQ (rig.processor.meterOutputPeak.load(), rig.processor.meterInputPeak.load());
}

TEST (Compression, RatioOneOnlyAppliesMakeupBlendedByMix)
{
    ProcessorRig rig;
    rig.set (ParameterIds::ratio, 1.0f);
    rig.set (ParameterIds::makeup, 6.0f);
    rig.set (ParameterIds::mix, 0.5f);

    const auto out = rig.runSteady (1.0, 0.5f);

    // In single precision the one-pole smoother comes to rest within ulp / k of its target, so the
    // ratio that glided down from 4 ends a few 1e-5 above 1: a residue far below a thousandth of a dB.
    EXPECT_LT (reductionDb (rig), 0.001f);
    EXPECT_NEAR (out, 0.5f * (0.5f * ProcessorRig::dbToGain (6.0f) + 0.5f), 0.5f * gainTolerance);
}

TEST (Compression, MakeupCanDriveTheOutputPastFullScale)
{
    ProcessorRig rig;
    rig.set (ParameterIds::makeup, 24.0f);
    rig.set (ParameterIds::threshold, 0.0f);
    rig.runSteady (1.0, 0.5f);

    EXPECT_GT (rig.processor.meterOutputPeak.load(), 1.0f);
}
