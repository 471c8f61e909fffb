// The engine against the plain frame-by-frame reference over long program-like material with
// automation, bypass toggles, mixed block sizes, mono, stereo and extra channels, denormal and
// non-finite input: bit for bit with the engine's own logarithm and power while attack and release
// rest, within a millionth of full scale of the platform's log10f and powf, and within a named
// tolerance while attack or release glide, after which they rest where the reference's do.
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
    // Comparing bits is stricter than ==, as it tells -0 from +0, and it also lets a NaN match the
    // same NaN, which == never does. The copy through memcpy avoids reading a float through an
    // integer pointer.
    std::uint32_t bitsOf (float value)
    {
        std::uint32_t bits;
        std::memcpy (&bits, &value, sizeof (bits));
        return bits;
    }

    // Pointers to members let one loop compare the same field in two processors, with the name at
    // hand for the failure message. A field left out of this table is not compared after each
    // block.
    constexpr std::pair<float Tarsel::*, const char*> engineMembers[] = {
        // clang-format off
        { &Tarsel::detectorEnvelope, "detectorEnvelope" },       { &Tarsel::recoveryEnvelope, "recoveryEnvelope" },
        { &Tarsel::gainReductionDb, "gainReductionDb" },         { &Tarsel::smoothedEngage, "smoothedEngage" },
        { &Tarsel::smoothedThresholdDb, "smoothedThresholdDb" }, { &Tarsel::smoothedRatio, "smoothedRatio" },
        { &Tarsel::smoothedAttackMs, "smoothedAttackMs" },       { &Tarsel::smoothedReleaseMs, "smoothedReleaseMs" },
        { &Tarsel::smoothedMakeupDb, "smoothedMakeupDb" },       { &Tarsel::smoothedMix, "smoothedMix" },
        // clang-format on
    };

    /** The controls that feed the gain at every frame: smoothed frame by frame as the reference
        does, whatever attack and release do.
    */
    constexpr std::pair<float Tarsel::*, const char*> gainControlMembers[] = {
        { &Tarsel::smoothedEngage, "smoothedEngage" },
        { &Tarsel::smoothedThresholdDb, "smoothedThresholdDb" },
        { &Tarsel::smoothedRatio, "smoothedRatio" },
        { &Tarsel::smoothedMakeupDb, "smoothedMakeupDb" },
        { &Tarsel::smoothedMix, "smoothedMix" },
    };

    // While attack or release glides, the engine holds each envelope coefficient for a span of
    // frames within which the time moves by at most 1/32 of itself, taking the time at the span's
    // middle, and advances the times in closed form, instead of taking the exponential of every
    // frame's own smoothed time: a held 1 - c is within 1/64 of the frame's own. An envelope that
    // follows a signal averages that out (followingTolerance); one that rises from rest, after
    // silence or a non-finite sample, inherits it: its level is then within 0.14 dB, and the
    // reduction, at most 11/12 of the level above the threshold, within 0.13 dB (the worst seen is
    // 0.06 dB). Inaudible: for the few milliseconds of an onset while a time glides, some 100 to
    // 300 ms after it was moved, and under the smallest change of level listeners tell apart even
    // in steady sounds (about 0.2 dB). The times themselves stay within a thousandth of the
    // reference's.
    constexpr double glideToleranceDb = 0.15;
    const double glideGainTolerance = std::pow (10.0, glideToleranceDb / 20.0) - 1.0;

    // On program material that keeps the envelopes moving, the held coefficients' errors, as
    // often above the frames' own as below, average out: the gain stays within 0.01 dB of the
    // reference's (the worst seen is 0.0022 dB, at 8 kHz).
    const double followingTolerance = std::pow (10.0, 0.01 / 20.0) - 1.0;
    constexpr double glideTimeTolerance = 1.0e-3;

    /** What a stretch of the run plays and how the controls behave meanwhile. */
    struct Scene
    {
        // Selects the formula in sceneSample. kneeRamp also reads the scene's own settings, so it
        // cannot be used with an empty list.
        enum class Signal
        {
            program,
            sustained,
            kneeRamp,
            silenceThenDenormals,
            huge
        };
        // Says what playScenes does to the parameters before each block: nothing, random new knob
        // values, or random writes to the bypass.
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
        // Values are in plain units, not normalised. A parameter that is not listed keeps what
        // earlier scenes left in it, so "program after it" still runs at a threshold of -24 dB and
        // a ratio of 8.
        std::vector<std::pair<const char*, float>> settings;  // applied when the scene starts
        // Sends the engine through processBlockBypassed while the bypass parameter itself stays as
        // it was.
        bool forceBypass = false;
    };

    const std::vector<Scene>& scenes()
    {
        using S = Scene::Signal;
        using C = Scene::Controls;
        // The order is part of the test, since envelopes, smoothed controls and parameters carry
        // over from scene to scene. In the two knee scenes the threshold must stay the first
        // setting, because sceneSample takes the front entry as the threshold. The list is static,
        // so playScenes can recognise a scene by its address.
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
        // The index counts from the start of the scene, so each program scene begins on a fresh
        // burst. The decay reaches about 0.0007 by the end of each 9000 frames.
        const auto burst = std::exp (-0.0008f * (float) (i % 9000));
        const auto noise = std::sin (12.9898f * (float) i + 78.233f * (float) channel) * 43758.5453f;
        const auto swell = 0.5f + 0.5f * std::sin (1.6e-5f * (float) i);
        return 0.9f * burst * (2.0f * (noise - std::floor (noise)) - 1.0f) + 0.4f * swell * std::sin (0.03f * (float) i);
    }

    // A pure function of the scene, the channel and the position in the scene, so the material
    // does not change with the way playScenes cuts it into blocks. The length is needed by the
    // signals that change over the course of the scene.
    float sceneSample (const Scene& scene, int channel, int i, int length)
    {
        // clang-format off
        switch (scene.signal)
        {
            case Scene::Signal::program:    return programSample (channel, i);
            // The half radian of phase between channels makes the louder side change within each
            // cycle, which exercises the linked detection.
            case Scene::Signal::sustained:  return 0.8f * std::sin (0.02f * (float) i + 0.5f * (float) channel);
            // Levels near 600 dB with alternating signs and unequal sizes: still finite, so the
            // non-finite guard is not what handles them.
            case Scene::Signal::huge:       return (i % 2 == 0 ? 1.0e30f : -3.0e29f);
            // clang-format on
            case Scene::Signal::kneeRamp:
            {
                // After the threshold has settled, a slow rise through the knee's lower end (3 dB
                // under the threshold) so the envelope passes every float near that boundary.
                const auto thresholdDb = (float) scene.settings.front().second;
                // Stays at 0 for the first quarter of the scene while the threshold glides, then
                // rises to 1. At 62.5 % of the length it is (0.625 - 0.25) / 0.75 = 0.5, which
                // puts the level exactly 3 dB under the threshold.
                const auto progress = juce::jlimit (0.0f, 1.0f, ((float) i / (float) length - 0.25f) / 0.75f);
                // The whole ramp spans just 0.02 dB: with a threshold of -30 dB it goes from
                // -33.01 to -32.99 dB.
                const auto levelDb = thresholdDb - 3.0f + 0.02f * (progress - 0.5f);
                // Flipping the sign on every frame keeps the magnitude steady, so the envelope
                // follows the ramp alone.
                return (i % 2 == 0 ? 1.0f : -1.0f) * std::pow (10.0f, levelDb / 20.0f);
            }
            case Scene::Signal::silenceThenDenormals:
                // Half a scene of zeros lets the envelopes decay first. The values after it lie
                // below 1.18e-38, the smallest normal float, and stay there even at three times
                // the size on a third channel.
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
        // Both are complete processors with their own parameters and state. The reference function
        // works on the second one's members, so the two stay comparable as long as every prepare,
        // parameter change and block reaches both.
        Tarsel engine, reference;
        // Chosen by the test: the variant with the engine's own logarithm and power for a bitwise
        // match, or the one with the platform's functions for a match within tolerances.
        ReferenceFunction referenceFunction;

        explicit Pair (ReferenceFunction function) : referenceFunction (function) {}

        void prepare (double rateHz)
        {
            engine.prepareToPlay (rateHz, 512);
            reference.prepareToPlay (rateHz, 512);
        }

        void set (const char* id, float normalised)
        {
            // One value goes to both processors, so a random number is drawn once by the caller
            // and never separately for each side.
            for (auto* processor : { &engine, &reference })
                processor->apvts.getParameter (id)->setValueNotifyingHost (normalised);
        }

        void setPlain (const char* id, float plainValue)
        {
            // The engine's range serves for both, as the two processors are of the same type and
            // declare the same parameters.
            set (id, engine.apvts.getParameter (id)->convertTo0to1 (plainValue));
        }

        ::testing::AssertionResult process (const juce::AudioBuffer<float>& input, bool forceBypass, const BlockCheck& check)
        {
            // Processing overwrites its buffer, so each side gets its own copy of the same input.
            auto viaEngine = input;
            auto viaReference = input;
            juce::MidiBuffer midi;

            // A host bypasses through a separate entry point. The reference has just one function
            // and takes the same choice as an argument.
            if (forceBypass)
                engine.processBlockBypassed (viaEngine, midi);
            else
                engine.processBlock (viaEngine, midi);

            referenceFunction (reference, viaReference, forceBypass);
            return check (engine, viaEngine, reference, viaReference);
        }
    };

    /** A rate and channels, and the attack and release that stay put while they do not glide. */
    struct Layout
    {
        double rateHz;
        int numChannels;
        float attackMs, releaseMs;
    };

    void PrintTo (const Layout& layout, std::ostream* os)
    {
        *os << layout.numChannels << " ch at " << layout.rateHz << " Hz, attack " << layout.attackMs << " ms, release " << layout.releaseMs << " ms";
    }

    /** A sample within a relative tolerance of the reference's (both the same where exactly so). */
    ::testing::AssertionResult outputsWithin (const juce::AudioBuffer<float>& ours, const juce::AudioBuffer<float>& theirs, double tolerance,
                                              double& largest)
    {
        for (int ch = 0; ch < ours.getNumChannels(); ++ch)
        {
            for (int i = 0; i < ours.getNumSamples(); ++i)
            {
                const auto a = ours.getSample (ch, i);
                const auto b = theirs.getSample (ch, i);

                if (std::memcmp (&a, &b, sizeof (float)) == 0)
                    continue;  // also an untouched non-finite sample on a third channel

                const auto difference = std::abs ((double) a - (double) b) / std::abs ((double) b);
                largest = std::max (largest, difference);

                if (! (difference <= tolerance))
                    return ::testing::AssertionFailure() << "channel " << ch << ", frame " << i << ": " << a << " instead of " << b;
            }
        }

        return ::testing::AssertionSuccess();
    }

    bool isTime (const char* id) { return juce::String (id) == ParameterIds::attack || juce::String (id) == ParameterIds::release; }

    /** Plays the scenes through a pair in mixed block sizes, with a block before the first prepare
        and another prepare half way, and checks every block. Material beyond full scale can be
        left out; so can every change of attack and release, which then stay at the layout's.
    */
    void playScenes (Layout layout, ReferenceFunction referenceFunction, const BlockCheck& check, bool fullScaleOnly, bool timesGlide)
    {
        const auto [rateHz, numChannels, attackMs, releaseMs] = layout;
        constexpr int blockSizes[] = { 512, 1, 7, 32, 256, 2048, 0, 480, 4096, 33, 64 };
        juce::Random random (6);
        Pair pair (referenceFunction);

        pair.setPlain (ParameterIds::attack, attackMs);
        pair.setPlain (ParameterIds::release, releaseMs);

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
                if (timesGlide || ! isTime (id))
                    pair.setPlain (id, value);

            const auto length = (int) (scene.seconds * rateHz);

            for (int start = 0; start < length; ++blockIndex)
            {
                if (scene.controls == Scene::Controls::automateKnobs)
                    for (const auto* id : ParameterIds::knobs)
                        if (random.nextInt (3) == 0 && (timesGlide || ! isTime (id)))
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
        false, false);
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
        true, false);

    RecordProperty ("largestDifference", std::to_string (largestDifference));
    std::cout << "[          ] largest difference from the platform's log10f and powf: " << largestDifference
              << " of full scale\n";
}

// Attack and release may glide too: every other control, and the meters' input, as the reference;
// the output, the reduction and the times within the glide's tolerance.
TEST_P (ReferenceMatch, WhileAttackOrReleaseGlidesTheGainStaysWithinTheTolerance)
{
    auto largest = 0.0;

    playScenes (
        GetParam(), ReferenceEngine::compressBlockWithEngineMath,
        [&] (const Tarsel& engine, const juce::AudioBuffer<float>& ours, const Tarsel& reference, const juce::AudioBuffer<float>& theirs) {
            if (auto result = outputsWithin (ours, theirs, glideGainTolerance, largest); ! result)
                return result;

            if (! (std::abs (engine.meterGainReductionDb.load() - reference.meterGainReductionDb.load()) <= glideToleranceDb))
                return mismatch ("meterGainReductionDb", engine.meterGainReductionDb.load(), reference.meterGainReductionDb.load());

            if (bitsOf (engine.meterInputPeak.load()) != bitsOf (reference.meterInputPeak.load()))
                return mismatch ("meterInputPeak", engine.meterInputPeak.load(), reference.meterInputPeak.load());

            const auto outputPeak = reference.meterOutputPeak.load();
            if (! (std::abs (engine.meterOutputPeak.load() - outputPeak) <= glideGainTolerance * outputPeak))
                return mismatch ("meterOutputPeak", engine.meterOutputPeak.load(), outputPeak);

            for (const auto& [member, name] : gainControlMembers)
                if (bitsOf (engine.*member) != bitsOf (reference.*member))
                    return mismatch (name, engine.*member, reference.*member);

            for (const auto member : { &Tarsel::smoothedAttackMs, &Tarsel::smoothedReleaseMs })
                if (! (std::abs (engine.*member - reference.*member) <= glideTimeTolerance * reference.*member))
                    return mismatch (member == &Tarsel::smoothedAttackMs ? "smoothedAttackMs" : "smoothedReleaseMs", engine.*member, reference.*member);

            return ::testing::AssertionSuccess();
        },
        false, true);

    std::cout << "[          ] largest difference of the output while attack or release glide: " << 20.0 * std::log10 (1.0 + largest) << " dB\n";
}

INSTANTIATE_TEST_SUITE_P (Layouts, ReferenceMatch,
                          ::testing::Values (Layout { 48000.0, 2, 10.0f, 250.0f }, Layout { 48000.0, 1, 1.0f, 50.0f },
                                             Layout { 44100.0, 3, 100.0f, 2000.0f }, Layout { 96000.0, 2, 3.0f, 900.0f }),
                          [] (const auto& testInfo) {
                              const auto& layout = testInfo.param;
                              return std::to_string ((int) layout.rateHz) + "Hz_" + std::to_string (layout.numChannels) + "ch_"
                                   + std::to_string ((int) layout.attackMs) + "_" + std::to_string ((int) layout.releaseMs) + "ms";
                          });

//==============================================================================
// A session's settings sound from its first block on, whether the host restores them before or
// after it prepares: the output is, bit for bit, that of the reference engine started at them.
TEST (ReferenceMatchAtStart, ARestoredSessionSoundsFromItsFirstBlockAsTheReferenceStartedThere)
{
    // Each of these values is exact in binary, so the literals assigned to the reference further
    // down are the same floats with no rounding in between.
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

    // This processor just produces the saved state. It never plays, so what reaches the restored
    // one comes from the stored parameters and not from any audio history.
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

        // Makes sure that normalising, saving and restoring returned the exact values. A rounding
        // error there would otherwise show up below as an unexplained difference in the sound.
        for (const auto& [id, value] : settings)
            ASSERT_EQ (restored.apvts.getRawParameterValue (id)->load(), value) << id;

        // The reference is started at the settings by hand, with nothing left to glide.
        Tarsel reference;
        reference.prepareToPlay (48000.0, 512);
        // The parameters are the targets of the smoothing, so they have to be set along with the
        // smoothed values below. Otherwise the reference would glide away from its starting point.
        setAll (reference);
        reference.smoothedThresholdDb = -33.5f;
        reference.smoothedRatio = 8.25f;
        reference.smoothedAttackMs = 3.0f;
        reference.smoothedReleaseMs = 900.0f;
        reference.smoothedMakeupDb = 4.5f;
        reference.smoothedMix = 0.75f;
        reference.smoothedEngage = 1.0f;
        // Tells the first block to start from the values written here instead of taking them from
        // the parameters, so the reference does not rely on the very mechanism under test.
        reference.controlsJumpToTargets = false;

        juce::MidiBuffer midi;

        // Four blocks make 1024 frames, about 21 ms at 48 kHz, or one time constant of the
        // smoothing. A control that glided from its default would be far off in the first block
        // and still differ in the last.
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
namespace
{
    /** Moves attack and release now and then, the fastest and slowest among the new times, so
        that both glide often, with the detector both attacking and releasing.
    */
    void moveTimes (Pair& pair, juce::Random& random)
    {
        const auto extreme = random.nextInt (4);
        pair.setPlain ("attack", extreme == 0 ? 1.0f : (extreme == 1 ? 100.0f : 1.0f + 99.0f * random.nextFloat()));
        pair.setPlain ("release", extreme == 2 ? 50.0f : (extreme == 3 ? 2000.0f : 50.0f + 1950.0f * random.nextFloat()));
    }

    juce::AudioBuffer<float> programBlock (int start, int n)
    {
        juce::AudioBuffer<float> block (2, n);

        for (int i = 0; i < n; ++i)
            for (int ch = 0; ch < 2; ++ch)
                block.setSample (ch, i, programSample (ch, start + i));

        return block;
    }
}

// At every rate, from 8 kHz (where a time moves fastest, 60 % of itself in the first frame after a
// jump from 1 to 100 ms) to 384 kHz, times that jump to the ends of their ranges and anywhere
// between glide within the tolerance of envelopes that follow program material; left alone, they
// come to rest on the very values the reference's frame-by-frame steps rest on, and from there,
// given the reference's envelopes, the engine is the reference again bit for bit.
TEST (ReferenceMatchGlides, GlidingTimesStayWithinTheToleranceAndRestWhereTheReferenceDoes)
{
    for (const auto rateHz : { 8000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0 })
    {
        SCOPED_TRACE (std::to_string ((int) rateHz) + " Hz");
        Pair pair (ReferenceEngine::compressBlockWithEngineMath);
        pair.prepare (rateHz);
        juce::Random random (17);
        const auto blocksPerSecond = (int) (rateHz / 64.0);
        auto largest = 0.0;
        int start = 0;

        // A second of moving times, then a second to rest.
        for (int block = 0; block < 2 * blocksPerSecond; ++block, start += 64)
        {
            if (block < blocksPerSecond && block % 5 == 0)
                moveTimes (pair, random);

            ASSERT_TRUE (pair.process (programBlock (start, 64), false, [&] (const Tarsel&, const juce::AudioBuffer<float>& ours, const Tarsel&, const juce::AudioBuffer<float>& theirs) {
                return outputsWithin (ours, theirs, followingTolerance, largest);
            })) << "block "
                << block;
        }

        EXPECT_EQ (bitsOf (pair.engine.smoothedAttackMs), bitsOf (pair.reference.smoothedAttackMs)) << pair.engine.smoothedAttackMs;
        EXPECT_EQ (bitsOf (pair.engine.smoothedReleaseMs), bitsOf (pair.reference.smoothedReleaseMs)) << pair.engine.smoothedReleaseMs;

        pair.engine.detectorEnvelope = pair.reference.detectorEnvelope;
        pair.engine.recoveryEnvelope = pair.reference.recoveryEnvelope;
        pair.engine.gainReductionDb = pair.reference.gainReductionDb;

        for (int block = 0; block < blocksPerSecond / 4; ++block, start += 64)
        {
            ASSERT_TRUE (pair.process (programBlock (start, 64), false, [] (const Tarsel& engine, const juce::AudioBuffer<float>& ours, const Tarsel& reference, const juce::AudioBuffer<float>& theirs) {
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
                << block << " at rest";
        }

        std::cout << "[          ] " << rateHz << " Hz: largest difference while gliding " << 20.0 * std::log10 (1.0 + largest) << " dB\n";
    }
}

// Where a host's blocks begin and end changes nothing, gliding times included: the engine runs
// the same signal and the same changes (at the same frames, some inside a grid's chunk) in blocks
// of 1 frame, of 37, of 4096 and of random lengths, and gives the same output bit for bit.
TEST (ReferenceMatchGlides, TheOutputIsTheSameInBlocksOfAnyLength)
{
    for (const auto rateHz : { 8000.0, 48000.0, 192000.0 })
    {
        SCOPED_TRACE (std::to_string ((int) rateHz) + " Hz");
        const auto numFrames = (int) rateHz * 2;

        struct Change
        {
            int frame;
            const char* id;
            float normalised;
        };

        std::vector<Change> changes;
        juce::Random random (23);

        for (int frame = 0; frame < numFrames; frame += 1 + random.nextInt ((int) rateHz / 20))
        {
            const char* ids[] = { "attack", "release", "attack", "release", "threshold", "makeup", "mix", "bypass" };
            const auto* id = ids[random.nextInt (8)];
            changes.push_back ({ frame, id, juce::String (id) == "bypass" ? (random.nextBool() ? 1.0f : 0.0f) : random.nextFloat() });
        }

        const auto render = [&] (auto&& nextBlockLength) {
            Tarsel engine;
            engine.prepareToPlay (rateHz, 4096);
            auto output = programBlock (0, numFrames);
            size_t next = 0;

            for (int start = 0; start < numFrames;)
            {
                for (; next < changes.size() && changes[next].frame <= start; ++next)
                    engine.apvts.getParameter (changes[next].id)->setValueNotifyingHost (changes[next].normalised);

                auto end = std::min (numFrames, start + nextBlockLength());

                if (next < changes.size())
                    end = std::min (end, changes[next].frame);

                juce::AudioBuffer<float> part (output.getArrayOfWritePointers(), 2, start, end - start);
                engine.compressBlock (part, false);
                start = end;
            }

            return output;
        };

        juce::Random lengths (5);
        const auto inFours = render ([] { return 4096; });

        for (const auto& [name, other] : { std::pair<const char*, juce::AudioBuffer<float>> { "1", render ([] { return 1; }) },
                                           { "37", render ([] { return 37; }) },
                                           { "random", render ([&] { return 1 + lengths.nextInt (700); }) } })
        {
            for (int i = 0; i < numFrames; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    ASSERT_EQ (bitsOf (other.getSample (ch, i)), bitsOf (inFours.getSample (ch, i)))
                        << "blocks of " << name << ": frame " << i << ", channel " << ch;
        }
    }
}
