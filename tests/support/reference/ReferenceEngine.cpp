// The compressor's arithmetic written out plainly, frame by frame, on the processor's own members.
#include "ReferenceEngine.h"

#include <engine/EngineMath.h>

#include <cmath>

namespace ReferenceEngine
{
    namespace
    {
        // A NaN fails the first comparison and comes back as lo, so a NaN ratio parameter would
        // act as 1.
        float clampControl (float value, float lo, float hi) noexcept
        {
            return value > lo ? (value < hi ? value : hi) : lo;
        }

        // Covers the fraction k of the remaining distance per call: from -20 towards -10 with k =
        // 0.25 gives -17.5.
        float smoothTowards (float smoothed, float target, float k) noexcept
        {
            return (target - smoothed) * k + smoothed;
        }

        // Chosen at compile time as compress's Math argument, so both structs must offer log10 and
        // exp10 with the same signatures.
        struct PlatformMath
        {
            static float log10 (float x) noexcept { return std::log10 (x); }
            static float exp10 (float x) noexcept { return std::pow (10.0f, x); }
        };

        struct OwnMath
        {
            static float log10 (float x) noexcept { return EngineMath::log10 (x); }
            static float exp10 (float x) noexcept { return EngineMath::exp10 (x); }
        };
    }

    // All state between blocks lives in e. Regrouping an expression, even into an algebraically
    // equal one, can change its rounding and so break the bit for bit match with the engine.
    template <typename Math>
    void compress (Tarsel& e, juce::AudioBuffer<float>& buffer, bool forceBypass) noexcept
    {
        juce::ScopedNoDenormals noDenormals;

        const auto numChannels = buffer.getNumChannels();

        // Leaves before the meters are touched, and before channel 0 is asked for.
        if (numChannels <= 0)
            return;

        // Each parameter is read once, so its target holds for the whole block and only the
        // smoothed value moves from frame to frame.
        const auto thresholdTargetDb = clampControl (e.thresholdParam->load(), -48.0f, 0.0f);
        const auto ratioTarget = clampControl (e.ratioParam->load(), 1.0f, 12.0f);
        const auto attackTargetMs = clampControl (e.attackParam->load(), 1.0f, 100.0f);
        const auto releaseTargetMs = clampControl (e.releaseParam->load(), 50.0f, 2000.0f);
        const auto makeupTargetDb = clampControl (e.makeupParam->load(), -12.0f, 24.0f);
        const auto mixTarget = clampControl (e.mixParam->load(), 0.0f, 1.0f);
        const auto bypassed = forceBypass || e.bypassParam->load() > 0.5f;

        auto* left = buffer.getWritePointer (0);
        // Channels past the second are left as they came.
        auto* right = numChannels > 1 ? buffer.getWritePointer (1) : nullptr;
        const auto numSamples = buffer.getNumSamples();

        // An empty block keeps the last gain reduction on the meter and returns before
        // controlsJumpToTargets is cleared, so the jump still waits for real frames.
        if (numSamples <= 0)
        {
            e.meterGainReductionDb.store (e.gainReductionDb);
            e.meterInputPeak.store (0.0f);
            e.meterOutputPeak.store (0.0f);
            return;
        }

        // Bypass is a fade of the gain towards 1, not an early return: the envelopes keep
        // following the input meanwhile.
        const auto engageTarget = bypassed ? 0.0f : 1.0f;

        // The first block with frames after a prepare starts every control at its target.
        if (e.controlsJumpToTargets)
        {
            e.smoothedThresholdDb = thresholdTargetDb;
            e.smoothedRatio = ratioTarget;
            e.smoothedAttackMs = attackTargetMs;
            e.smoothedReleaseMs = releaseTargetMs;
            e.smoothedMakeupDb = makeupTargetDb;
            e.smoothedMix = mixTarget;
            e.smoothedEngage = engageTarget;
            e.controlsJumpToTargets = false;
        }

        const auto k = e.smoothingCoefficient;
        const auto fs = e.engineSampleRate;

        auto inputPeak = 0.0f;
        auto outputPeak = 0.0f;

        for (int i = 0; i < numSamples; ++i)
        {
            const auto l = left[i];
            const auto r = right != nullptr ? right[i] : l;

            inputPeak = std::max (inputPeak, std::max (std::abs (l), std::abs (r)));

            // Smoothing comes before the finite check, so the controls advance through muted
            // frames too.
            e.smoothedThresholdDb = smoothTowards (e.smoothedThresholdDb, thresholdTargetDb, k);
            e.smoothedRatio = smoothTowards (e.smoothedRatio, ratioTarget, k);
            e.smoothedAttackMs = smoothTowards (e.smoothedAttackMs, attackTargetMs, k);
            e.smoothedReleaseMs = smoothTowards (e.smoothedReleaseMs, releaseTargetMs, k);
            e.smoothedMakeupDb = smoothTowards (e.smoothedMakeupDb, makeupTargetDb, k);
            e.smoothedMix = smoothTowards (e.smoothedMix, mixTarget, k);
            e.smoothedEngage = smoothTowards (e.smoothedEngage, engageTarget, k);

            // The louder channel drives one gain for both, which keeps the stereo balance.
            const auto d = std::max (std::abs (l), std::abs (r));

            // Both samples are checked: the larger of a NaN and a number can be the number.
            if (! (std::isfinite (l) && std::isfinite (r)))
            {
                left[i] = 0.0f;

                if (right != nullptr)
                    right[i] = 0.0f;

                // The envelopes feed back into themselves, so a single NaN would otherwise stay in
                // them for good.
                e.detectorEnvelope = 0.0f;
                e.recoveryEnvelope = 0.0f;
                e.gainReductionDb = 0.0f;
                continue;
            }

            // Time constants in samples: 10 ms at 48000 Hz is 480, giving exp(-1/480), about
            // 0.9979, or some 63% of a step after 480 frames.
            const auto a = std::exp (-1.0 / ((double) e.smoothedAttackMs * fs * 0.001));
            const auto b = std::exp (-1.0 / ((double) e.smoothedReleaseMs * fs * 0.001));
            const auto c = (float) (d > e.detectorEnvelope ? a : b);
            e.detectorEnvelope = e.detectorEnvelope * c + (1.0f - c) * d;

            // A fixed 0.75 s time constant, fed by the detector envelope just updated.
            const auto s = (float) std::exp (-1.0 / (fs * 0.75));
            e.recoveryEnvelope = e.recoveryEnvelope * s + (1.0f - s) * e.detectorEnvelope;

            // The slow envelope holds the level up after loud passages: with recovery at 0.8 and
            // the detector down to 0.1, the level is 0.44.
            auto level = std::max (0.55f * e.recoveryEnvelope, e.detectorEnvelope);

            // Keeps the logarithm off zero; the negated test also catches NaN.
            if (! (level > 1.0e-12f))
                level = 1.0e-12f;

            const auto over = 20.0f * Math::log10 (level) - e.smoothedThresholdDb;
            // Level 0.5 is about -6 dB, 14 over a threshold of -20; ratio 4 gives slope 0.75 and
            // 10.5 dB of reduction. Ratio 1 gives none.
            const auto slope = 1.0f - 1.0f / e.smoothedRatio;

            // The knee is 6 dB wide and its quadratic meets both neighbours: 0 at -3, and slope *
            // 36 / 12 = slope * 3 at +3.
            if (over <= -3.0f)
                e.gainReductionDb = 0.0f;
            else if (over >= 3.0f)
                e.gainReductionDb = slope * over;
            else
                e.gainReductionDb = slope * (over + 3.0f) * (over + 3.0f) / 12.0f;

            const auto g = Math::exp10 ((e.smoothedMakeupDb - e.gainReductionDb) / 20.0f);
            const auto w = e.smoothedMix * e.smoothedEngage;
            // Equals mixing dry and wet samples: g = 0.5 with w = 0.5 gives 0.75, and w = 0 gives
            // exactly 1.
            const auto gain = w * (g - 1.0f) + 1.0f;

            left[i] = l * gain;

            if (right != nullptr)
                right[i] = r * gain;

            // Ends the endless decay in silence; the cutoff lies far below the 1e-12 level floor.
            if (e.detectorEnvelope < 1.0e-20f)
                e.detectorEnvelope = 0.0f;

            if (e.recoveryEnvelope < 1.0e-20f)
                e.recoveryEnvelope = 0.0f;

            outputPeak = std::max (outputPeak, right != nullptr ? std::max (std::abs (left[i]), std::abs (right[i]))
                                                                : std::abs (left[i]));
        }

        // Gain reduction is the last frame's value, while the peaks span the block.
        e.meterGainReductionDb.store (e.gainReductionDb);
        e.meterInputPeak.store (inputPeak);
        e.meterOutputPeak.store (outputPeak);
    }

    void compressBlock (Tarsel& engine, juce::AudioBuffer<float>& buffer, bool forceBypass) noexcept
    {
        compress<PlatformMath> (engine, buffer, forceBypass);
    }

    void compressBlockWithEngineMath (Tarsel& engine, juce::AudioBuffer<float>& buffer, bool forceBypass) noexcept
    {
        compress<OwnMath> (engine, buffer, forceBypass);
    }
}
