// The engine against the plain frame-by-frame reference over long program-like material with
// automation, bypass toggles, mixed block sizes, mono, stereo and extra channels, denormal and
// non-finite input: bit for bit with the engine's own logarithm and power, and within a millionth
// of full scale of the platform's log10f and powf.
#include <reference/ReferenceEngine.h>

#include <processor/ParameterIds.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <iostream>
#include <limits>
#include <tuple>

namespace
{
    std::uint32_t bitsOf (float value)
    {
        std::uint32_t bits;
        std::memcpy (&bits, &value, sizeof (bits));
        return bits;
    }

    constexpr std::pair<float Tarsel::*, const char*> engineMembers[] = {
        // clang-format off
        { &Tarsel::detectorEnvelope, "detectorEnvelope" },       { &Tarsel::recoveryEnvelope, "recoveryEnvelope" },
        { &Tarsel::gainReductionDb, "gainReductionDb" },         { &Tarsel::smoothedEngage, "smoothedEngage" },
        { &Tarsel::smoothedThresholdDb, "smoothedThresholdDb" }, { &Tarsel::smoothedRatio, "smoothedRatio" },
        { &Tarsel::smoothedAttackMs, "smoothedAttackMs" },       { &Tarsel::smoothedReleaseMs, "smoothedReleaseMs" },
        { &Tarsel::smoothedMakeupDb, "smoothedMakeupDb" },       { &Tarsel::smoothedMix, "smoothedMix" },
        // clang-format on
    };

    /** What a stretch of the run plays and how the controls behave meanwhile. */
    struct Scene
    {
        enum class Signal
        {
            program,
            sustained,
            kneeRamp,
            silenceThenDenormals,
            huge
        };
        enum class Controls
        {
            hold,
            automateKnobs,
            toggleBypass
        };

        const char* name;
        double seconds;
        Signal signal;
        Controls controls;
        std::vector<std::pair<const char*, float>> settings;  // applied when the scene starts
        bool forceBypass = false;
    };

    const std::vector<Scene>& scenes()
    {
        using S = Scene::Signal;
        using C = Scene::Controls;
        static const std::vector<Scene> list {
            // clang-format off
            { "defaults",             3.0, S::program,   C::hold, {} },
            { "automation",           2.0, S::program,   C::automateKnobs, {} },
            { "sustained, fast",      2.0, S::sustained, C::hold, { { "threshold", -24.0f }, { "ratio", 8.0f }, { "attack", 1.0f },
                                                                    { "release", 50.0f }, { "makeup", 6.0f }, { "mix", 1.0f } } },
            { "program after it",     1.5, S::program,   C::hold, {} },
            { "knee at -30 dB",       2.0, S::kneeRamp,  C::hold, { { "threshold", -30.0f }, { "ratio", 4.0f }, { "makeup", 0.0f } } },
            { "knee at -7.5 dB",      2.0, S::kneeRamp,  C::hold, { { "threshold", -7.5f }, { "ratio", 12.0f }, { "mix", 0.6f } } },
            { "bypass parameter",     2.0, S::program,   C::hold, { { "bypass", 1.0f } } },
            { "bypass released",      1.0, S::program,   C::hold, { { "bypass", 0.0f } } },
            { "host bypass",          1.5, S::program,   C::hold, {}, true },
            { "mix 0, makeup 24",     1.5, S::sustained, C::hold, { { "mix", 0.0f }, { "makeup", 24.0f } } },
            { "automation again",     1.5, S::program,   C::automateKnobs, {} },
            { "ratio 1",              1.0, S::program,   C::hold, { { "ratio", 1.0f }, { "mix", 1.0f } } },
            { "silence, denormals",   2.0, S::silenceThenDenormals, C::hold, { { "ratio", 3.0f } } },
            { "huge input",           0.3, S::huge,      C::hold, { { "makeup", 24.0f } } },
            { "automated bypass",     1.5, S::program,   C::toggleBypass, {} },
            // clang-format on
        };
        return list;
    }

    // Decaying noise bursts over a quiet tone with a 4 s swell, different on each channel.
    float programSample (int channel, int i)
    {
        const auto burst = std::exp (-0.0008f * (float) (i % 9000));
        const auto noise = std::sin (12.9898f * (float) i + 78.233f * (float) channel) * 43758.5453f;
        const auto swell = 0.5f + 0.5f * std::sin (1.6e-5f * (float) i);
        return 0.9f * burst * (2.0f * (noise - std::floor (noise)) - 1.0f) + 0.4f * swell * std::sin (0.03f * (float) i);
    }

    float sceneSample (const Scene& scene, int channel, int i, int length)
    {
        // clang-format off
        switch (scene.signal)
        {
            case Scene::Signal::program:    return programSample (channel, i);
            case Scene::Signal::sustained:  return 0.8f * std::sin (0.02f * (float) i + 0.5f * (float) channel);
            case Scene::Signal::huge:       return (i % 2 == 0 ? 1.0e30f : -3.0e29f);
            // clang-format on
            case Scene::Signal::kneeRamp:
            {
                // After the threshold has settled, a slow rise through the knee's lower end (3 dB
                // under the threshold) so the envelope passes every float near that boundary.
                const auto thresholdDb = (float) scene.settings.front().second;
                const auto progress = juce::jlimit (0.0f, 1.0f, ((float) i / (float) length - 0.25f) / 0.75f);
                const auto levelDb = thresholdDb - 3.0f + 0.02f * (progress - 0.5f);
                return (i % 2 == 0 ? 1.0f : -1.0f) * std::pow (10.0f, levelDb / 20.0f);
            }
            case Scene::Signal::silenceThenDenormals:
                return i < length / 2 ? 0.0f : (i % 3 == 0 ? 1.0e-39f : -3.0e-41f) * (float) (channel + 1);
        }
        return 0.0f;
    }

    using ReferenceFunction = void (*) (Tarsel&, juce::AudioBuffer<float>&, bool) noexcept;

    /** Judges one block: the engine's processor and output first, then the reference's. */
    using BlockCheck = std::function<::testing::AssertionResult (const Tarsel&, const juce::AudioBuffer<float>&,
                                                                 const Tarsel&, const juce::AudioBuffer<float>&)>;

    /** One engine run through the host's entry points, one through the reference, fed the same. */
    struct Pair
    {
        Tarsel engine, reference;
        ReferenceFunction referenceFunction;

        explicit Pair (ReferenceFunction function) : referenceFunction (function) {}

        void prepare (double rateHz)
        {
            engine.prepareToPlay (rateHz, 512);
            reference.prepareToPlay (rateHz, 512);
        }

        void set (const char* id, float normalised)
        {
            for (auto* processor : { &engine, &reference })
                processor->apvts.getParameter (id)->setValueNotifyingHost (normalised);
        }

        void setPlain (const char* id, float plainValue)
        {
            set (id, engine.apvts.getParameter (id)->convertTo0to1 (plainValue));
        }

        ::testing::AssertionResult process (const juce::AudioBuffer<float>& input, bool forceBypass, const BlockCheck& check)
        {
            auto viaEngine = input;
            auto viaReference = input;
            juce::MidiBuffer midi;

            if (forceBypass)
                engine.processBlockBypassed (viaEngine, midi);
            else
                engine.processBlock (viaEngine, midi);

            referenceFunction (reference, viaReference, forceBypass);
            return check (engine, viaEngine, reference, viaReference);
        }
    };

    struct Layout
    {
        double rateHz;
        int numChannels;
    };

    void PrintTo (const Layout& layout, std::ostream* os) { *os << layout.numChannels << " ch at " << layout.rateHz << " Hz"; }

    /** Plays the scenes through a pair in mixed block sizes, with a block before the first prepare
        and another prepare half way, and checks every block. Material beyond full scale can be left out.
    */
    void playScenes (Layout layout, ReferenceFunction referenceFunction, const BlockCheck& check, bool fullScaleOnly)
    {
        const auto [rateHz, numChannels] = layout;
        constexpr int blockSizes[] = { 512, 1, 7, 32, 256, 2048, 0, 480, 4096, 33, 64 };
        juce::Random random (6);
        Pair pair (referenceFunction);

        juce::AudioBuffer<float> unprepared (numChannels, 64);
        for (int i = 0; i < 64; ++i)
            for (int ch = 0; ch < numChannels; ++ch)
                unprepared.setSample (ch, i, programSample (ch, i));
        ASSERT_TRUE (pair.process (unprepared, false, check)) << "before prepare";
        pair.prepare (rateHz);

        int blockIndex = 0;
        juce::int64 framesDone = 0;

        for (const auto& scene : scenes())
        {
            if (fullScaleOnly && scene.signal == Scene::Signal::huge)
                continue;

            SCOPED_TRACE (scene.name);

            if (&scene == &scenes()[scenes().size() / 2])
                pair.prepare (rateHz);  // a host may prepare again mid-session

            for (const auto& [id, value] : scene.settings)
                pair.setPlain (id, value);

            const auto length = (int) (scene.seconds * rateHz);

            for (int start = 0; start < length; ++blockIndex)
            {
                if (scene.controls == Scene::Controls::automateKnobs)
                    for (const auto* id : ParameterIds::knobs)
                        if (random.nextInt (3) == 0)
                            pair.set (id, random.nextFloat());

                if (scene.controls == Scene::Controls::toggleBypass && random.nextInt (8) == 0)
                    pair.set (ParameterIds::bypass, random.nextBool() ? 1.0f : 0.0f);

                const auto n = std::min (blockSizes[(size_t) blockIndex % std::size (blockSizes)], length - start);
                juce::AudioBuffer<float> block (numChannels, n);

                for (int i = 0; i < n; ++i)
                {
                    for (int ch = 0; ch < numChannels; ++ch)
                        block.setSample (ch, i, sceneSample (scene, ch, start + i, length));

                    // Now and then a non-finite sample on one side, some of them on a block's last frame.
                    const auto frame = framesDone + start + i;
                    if (frame % 7919 == 0 || (n > 1 && i == n - 1 && blockIndex % 97 == 0))
                    {
                        const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                              -std::numeric_limits<float>::infinity() };
                        block.setSample ((int) (frame % numChannels), i, bad[frame % 3]);
                    }
                }

                ASSERT_TRUE (pair.process (block, scene.forceBypass, check))
                    << "block " << blockIndex << " of " << n << " frames at " << start << " in the scene";
                start += n;
            }

            framesDone += length;
        }
    }

    ::testing::AssertionResult mismatch (const char* what, float ours, float theirs)
    {
        return ::testing::AssertionFailure() << what << ": " << ours << " instead of " << theirs;
    }
}

//==============================================================================
class ReferenceMatch : public ::testing::TestWithParam<Layout>
{
};

TEST_P (ReferenceMatch, WithTheEngineMathEverySampleMeterAndStateIsBitIdentical)
{
    playScenes (
        GetParam(), ReferenceEngine::compressBlockWithEngineMath,
        [] (const Tarsel& engine, const juce::AudioBuffer<float>& ours, const Tarsel& reference, const juce::AudioBuffer<float>& theirs) {
            for (int ch = 0; ch < ours.getNumChannels(); ++ch)
                for (int i = 0; i < ours.getNumSamples(); ++i)
                    if (bitsOf (ours.getSample (ch, i)) != bitsOf (theirs.getSample (ch, i)))
                        return mismatch (("channel " + std::to_string (ch) + ", frame " + std::to_string (i)).c_str(),
                                         ours.getSample (ch, i), theirs.getSample (ch, i));

            const std::tuple<float, float, const char*> meters[] = {
                { engine.meterGainReductionDb.load(), reference.meterGainReductionDb.load(), "meterGainReductionDb" },
                { engine.meterInputPeak.load(), reference.meterInputPeak.load(), "meterInputPeak" },
                { engine.meterOutputPeak.load(), reference.meterOutputPeak.load(), "meterOutputPeak" },
            };

            for (const auto& [a, b, name] : meters)
                if (bitsOf (a) != bitsOf (b))
                    return mismatch (name, a, b);

            for (const auto& [member, name] : engineMembers)
                if (bitsOf (engine.*member) != bitsOf (reference.*member))
                    return mismatch (name, engine.*member, reference.*member);

            return ::testing::AssertionSuccess();
        },
        false);
}

// The envelopes do not depend on the logarithm or the power, so they still match bit for bit; the
// gain differs by the two functions' rounding only, which on full-scale material stays under a
// millionth of full scale (relative to the sample where makeup lifts it past full scale).
TEST_P (ReferenceMatch, WithThePlatformMathTheDifferenceStaysUnderAMillionth)
{
    constexpr float outputTolerance = 1.0e-6f;
    constexpr float reductionToleranceDb = 1.0e-4f;
    auto largestDifference = 0.0f;

    playScenes (
        GetParam(), ReferenceEngine::compressBlock,
        [&] (const Tarsel& engine, const juce::AudioBuffer<float>& ours, const Tarsel& reference, const juce::AudioBuffer<float>& theirs) {
            for (int ch = 0; ch < ours.getNumChannels(); ++ch)
            {
                for (int i = 0; i < ours.getNumSamples(); ++i)
                {
                    const auto expected = theirs.getSample (ch, i);

                    if (bitsOf (ours.getSample (ch, i)) == bitsOf (expected))
                        continue;  // also an untouched non-finite sample on a third channel

                    const auto difference = std::abs (ours.getSample (ch, i) - expected);
                    largestDifference = std::max (largestDifference, difference / std::max (1.0f, std::abs (expected)));

                    if (! (difference <= outputTolerance * std::max (1.0f, std::abs (expected))))
                        return mismatch (("channel " + std::to_string (ch) + ", frame " + std::to_string (i)).c_str(),
                                         ours.getSample (ch, i), expected);
                }
            }

            if (! (std::abs (engine.meterGainReductionDb.load() - reference.meterGainReductionDb.load()) <= reductionToleranceDb))
                return mismatch ("meterGainReductionDb", engine.meterGainReductionDb.load(), reference.meterGainReductionDb.load());

            if (bitsOf (engine.meterInputPeak.load()) != bitsOf (reference.meterInputPeak.load()))
                return mismatch ("meterInputPeak", engine.meterInputPeak.load(), reference.meterInputPeak.load());

            // The output peak is the largest output magnitude, so it differs as the samples do.
            const auto outputPeak = reference.meterOutputPeak.load();
            if (bitsOf (engine.meterOutputPeak.load()) != bitsOf (outputPeak)
                && ! (std::abs (engine.meterOutputPeak.load() - outputPeak) <= outputTolerance * std::max (1.0f, outputPeak)))
                return mismatch ("meterOutputPeak", engine.meterOutputPeak.load(), outputPeak);

            for (const auto& [member, name] : engineMembers)
                if (member != &Tarsel::gainReductionDb && bitsOf (engine.*member) != bitsOf (reference.*member))
                    return mismatch (name, engine.*member, reference.*member);

            return ::testing::AssertionSuccess();
        },
        true);

    RecordProperty ("largestDifference", std::to_string (largestDifference));
    std::cout << "[          ] largest difference from the platform's log10f and powf: " << largestDifference
              << " of full scale\n";
}

INSTANTIATE_TEST_SUITE_P (Layouts, ReferenceMatch, ::testing::Values (Layout { 48000.0, 2 }, Layout { 48000.0, 1 }, Layout { 44100.0, 3 }, Layout { 96000.0, 2 }),
                          [] (const auto& testInfo) {
                              return std::to_string ((int) testInfo.param.rateHz) + "Hz_" + std::to_string (testInfo.param.numChannels) + "ch";
                          });

//==============================================================================
// A session's settings sound from its first block on, whether the host restores them before or
// after it prepares: the output is, bit for bit, that of the reference engine started at them.
TEST (ReferenceMatchAtStart, ARestoredSessionSoundsFromItsFirstBlockAsTheReferenceStartedThere)
{
    constexpr std::pair<const char*, float> settings[] = {
        { "threshold", -33.5f },
        { "ratio", 8.25f },
        { "attack", 3.0f },
        { "release", 900.0f },
        { "makeup", 4.5f },
        { "mix", 0.75f },
    };

    const auto setAll = [&] (Tarsel& processor) {
        for (const auto& [id, value] : settings)
        {
            auto* parameter = processor.apvts.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }
    };

    Tarsel session;
    setAll (session);
    juce::MemoryBlock state;
    session.getStateInformation (state);

    for (const auto restoreFirst : { true, false })
    {
        SCOPED_TRACE (restoreFirst ? "restored, then prepared" : "prepared, then restored");
        Tarsel restored;

        if (restoreFirst)
            restored.setStateInformation (state.getData(), (int) state.getSize());

        restored.prepareToPlay (48000.0, 512);

        if (! restoreFirst)
            restored.setStateInformation (state.getData(), (int) state.getSize());

        for (const auto& [id, value] : settings)
            ASSERT_EQ (restored.apvts.getRawParameterValue (id)->load(), value) << id;

        // The reference is started at the settings by hand, with nothing left to glide.
        Tarsel reference;
        reference.prepareToPlay (48000.0, 512);
        setAll (reference);
        reference.smoothedThresholdDb = -33.5f;
        reference.smoothedRatio = 8.25f;
        reference.smoothedAttackMs = 3.0f;
        reference.smoothedReleaseMs = 900.0f;
        reference.smoothedMakeupDb = 4.5f;
        reference.smoothedMix = 0.75f;
        reference.smoothedEngage = 1.0f;
        reference.controlsJumpToTargets = false;

        juce::MidiBuffer midi;

        for (int block = 0; block < 4; ++block)
        {
            juce::AudioBuffer<float> ours (2, 256);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    ours.setSample (ch, i, programSample (ch, block * 256 + i));

            auto theirs = ours;
            restored.processBlock (ours, midi);
            ReferenceEngine::compressBlockWithEngineMath (reference, theirs, false);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    ASSERT_EQ (bitsOf (ours.getSample (ch, i)), bitsOf (theirs.getSample (ch, i)))
                        << "block " << block << ", channel " << ch << ", frame " << i << ": " << ours.getSample (ch, i)
                        << " instead of " << theirs.getSample (ch, i);
        }
    }
}

//==============================================================================
// While attack or release glide, their coefficients come from a short series instead of the
// exponential, except where the series cannot decide the rounding: bit for bit the same at every
// rate, from 1 ms at the lowest rate (the series' widest argument) to 2 s at 384 kHz, with the
// detector both attacking and releasing. A fault in the series' error bound shows as a sample or
// an envelope one rounding off.
TEST (ReferenceMatchGlides, GlidingAttackAndReleaseAtEveryRateAreBitIdentical)
{
    for (const auto rateHz : { 8000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0 })
    {
        SCOPED_TRACE (std::to_string ((int) rateHz) + " Hz");
        Pair pair (ReferenceEngine::compressBlockWithEngineMath);
        pair.prepare (rateHz);
        juce::Random random (17);
        const auto numBlocks = (int) (rateHz / 64.0);  // about a second

        for (int block = 0; block < numBlocks; ++block)
        {
            // Now and then new times, the fastest and slowest among them, so both glide often.
            if (block % 5 == 0)
            {
                const auto extreme = random.nextInt (4);
                pair.setPlain ("attack", extreme == 0 ? 1.0f : (extreme == 1 ? 100.0f : 1.0f + 99.0f * random.nextFloat()));
                pair.setPlain ("release", extreme == 2 ? 50.0f : (extreme == 3 ? 2000.0f : 50.0f + 1950.0f * random.nextFloat()));
            }

            juce::AudioBuffer<float> input (2, 64);

            for (int i = 0; i < 64; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    input.setSample (ch, i, programSample (ch, block * 64 + i));

            ASSERT_TRUE (pair.process (input, false, [] (const Tarsel& engine, const juce::AudioBuffer<float>& ours, const Tarsel& reference, const juce::AudioBuffer<float>& theirs) {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < ours.getNumSamples(); ++i)
                        if (bitsOf (ours.getSample (ch, i)) != bitsOf (theirs.getSample (ch, i)))
                            return mismatch (("channel " + std::to_string (ch) + ", frame " + std::to_string (i)).c_str(),
                                             ours.getSample (ch, i), theirs.getSample (ch, i));

                for (const auto& [member, name] : engineMembers)
                    if (bitsOf (engine.*member) != bitsOf (reference.*member))
                        return mismatch (name, engine.*member, reference.*member);

                return ::testing::AssertionSuccess();
            })) << "block "
                << block;
        }
    }
}
