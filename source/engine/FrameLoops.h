// The engine's per-frame work for one block: control smoothing, the detector, the gain computer
// in chunks of frames and the output. Included by Engine.cpp only, after its constants, so that
// its floating-point rules (no contraction) cover every operation here.
#pragma once

#include "EngineMath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace
{
    inline float smoothTowards (float smoothed, float target, float k) noexcept
    {
        return (target - smoothed) * k + smoothed;
    }

    inline bool sameBits (float a, float b) noexcept
    {
        std::uint32_t x, y;
        std::memcpy (&x, &a, sizeof (x));
        std::memcpy (&y, &b, sizeof (y));
        return x == y;
    }

    //==============================================================================
    /** The seven smoothed controls (or their targets), copied out of the processor for one block. */
    struct Controls
    {
        float thresholdDb, ratio, attackMs, releaseMs, makeupDb, mix, engage;
    };

    /** One smoothing step of every control; false when the step changed none of them. The step is a
        pure function of a control and its target, and the targets are fixed for the block, so from
        then on every further step would leave them exactly as they are.
    */
    inline bool smoothControls (Controls& c, const Controls& target, float k) noexcept
    {
        const auto before = c;
        c.thresholdDb = smoothTowards (c.thresholdDb, target.thresholdDb, k);
        c.ratio = smoothTowards (c.ratio, target.ratio, k);
        c.attackMs = smoothTowards (c.attackMs, target.attackMs, k);
        c.releaseMs = smoothTowards (c.releaseMs, target.releaseMs, k);
        c.makeupDb = smoothTowards (c.makeupDb, target.makeupDb, k);
        c.mix = smoothTowards (c.mix, target.mix, k);
        c.engage = smoothTowards (c.engage, target.engage, k);

        return ! (sameBits (c.thresholdDb, before.thresholdDb) && sameBits (c.ratio, before.ratio)
                  && sameBits (c.attackMs, before.attackMs) && sameBits (c.releaseMs, before.releaseMs)
                  && sameBits (c.makeupDb, before.makeupDb) && sameBits (c.mix, before.mix)
                  && sameBits (c.engage, before.engage));
    }

    /** An envelope coefficient exp(-1 / (time x rate)) rounded to single precision, with its
        complement; recomputed only when the smoothed time it comes from has changed.
    */
    struct EnvelopeCoefficient
    {
        float timeMs = std::numeric_limits<float>::quiet_NaN();  // equal to no time: the first use computes
        float value = 0.0f;
        float complement = 0.0f;

        void follow (float smoothedTimeMs, double sampleRateHz) noexcept
        {
            if (smoothedTimeMs != timeMs)
            {
                timeMs = smoothedTimeMs;
                value = (float) onePoleCoefficient ((double) smoothedTimeMs * sampleRateHz * 0.001);
                complement = 1.0f - value;
            }
        }
    };

    inline float reductionDbFor (float level, float thresholdDb, float slope) noexcept
    {
        const auto overDb = 20.0f * EngineMath::log10 (level) - thresholdDb;

        // Every piece is computed and one is chosen, without a branch, so that a loop over many
        // levels can run on vector instructions.
        const auto aboveKnee = slope * overDb;
        const auto inKnee = slope * (overDb + halfKneeDb) * (overDb + halfKneeDb) / (2.0f * kneeWidthDb);
        const auto compressed = overDb >= halfKneeDb ? aboveKnee : inKnee;
        return overDb <= -halfKneeDb ? 0.0f : compressed;
    }

    inline float wetGainExponent (float makeupDb, float reductionDb) noexcept { return (makeupDb - reductionDb) / 20.0f; }
    inline float wetGainFor (float exponent) noexcept { return EngineMath::exp10 (exponent); }

    /** The linear blend (1 - w) x dry + w x wet, as one gain on the input. */
    inline float appliedGain (float wetWeight, float wetGain) noexcept { return wetWeight * (wetGain - 1.0f) + 1.0f; }

    /** Whether either sample is infinite or not a number: the larger of the two would hide a NaN. */
    inline bool nonFinite (float l, float r) noexcept { return ! (std::isfinite (l) && std::isfinite (r)); }

    //==============================================================================
    /** The detector's two envelopes: the attack/release envelope and the slow recovery follower. */
    struct Envelopes
    {
        float detector, recovery;

        /** Advances both envelopes by one frame and returns the floored level the gain computer sees. */
        inline float advance (float magnitude, const EnvelopeCoefficient& attack, const EnvelopeCoefficient& release,
                              float recoveryCoefficient, float recoveryComplement) noexcept
        {
            const auto attacking = magnitude > detector;  // a tie releases
            const auto c = attacking ? attack.value : release.value;
            const auto cComplement = attacking ? attack.complement : release.complement;

            detector = detector * c + cComplement * magnitude;
            recovery = recovery * recoveryCoefficient + recoveryComplement * detector;

            return std::max (levelFloor, std::max (recoveryWeight * recovery, detector));
        }

        inline void flush() noexcept
        {
            if (detector < envelopeFlush)
                detector = 0.0f;

            if (recovery < envelopeFlush)
                recovery = 0.0f;
        }
    };

    /** The block's input and output peaks. */
    struct Peaks
    {
        float input = 0.0f;
        float output = 0.0f;

        /** Writes one frame's output and takes its peak. */
        template <bool stereo>
        inline void write (float* left, float* right, int i, float l, float r, float gain) noexcept
        {
            const auto outLeft = l * gain;
            left[i] = outLeft;
            auto outMagnitude = std::abs (outLeft);

            if (stereo)
            {
                const auto outRight = r * gain;
                right[i] = outRight;
                outMagnitude = std::max (outMagnitude, std::abs (outRight));
            }

            output = std::max (output, outMagnitude);
        }
    };

    /** Everything one block works on, copied out of the processor. The frame loops work on local
        copies again: the compiler cannot keep members in registers across stores through the
        buffer's float pointers, which could alias them.
    */
    struct BlockRun
    {
        Controls controls;
        Controls targets;
        float smoothingCoefficient;
        double sampleRateHz;
        float recoveryCoefficient;
        float recoveryComplement;
        Envelopes envelopes;
        float gainReductionDb;
        Peaks peaks {};
        EnvelopeCoefficient attack {}, release {};

        /** The frame's input and its detector magnitude, which also feeds the input peak once the
            frame is known to be finite: a silenced frame counts as nothing on the input meter, as
            on the output meter, so that the meters stay finite.
        */
        template <bool stereo>
        static inline float takeInput (const float* left, const float* right, int i, float& l, float& r) noexcept
        {
            l = left[i];
            r = stereo ? right[i] : l;
            return std::max (std::abs (l), std::abs (r));
        }

        /** A frame with a non-finite sample comes out silent and restarts the detector from rest.
            Its level is the floor, which gives no reduction, and the chunk's gain, applied to the
            zeros later, leaves them zeros.
        */
        template <bool stereo>
        static inline float silence (float* left, float* right, int i, Envelopes& envelopes) noexcept
        {
            left[i] = 0.0f;

            if (stereo)
                right[i] = 0.0f;

            envelopes = { 0.0f, 0.0f };
            return levelFloor;
        }

        /** Frames are processed in chunks of this many: the detector's levels wait on the stack
            for the gain computer, which then takes them all at once.
        */
        static constexpr int chunkFrames = 64;

        /** Applies a chunk's gains to its frames (still the input, or zeros where silenced). A finite
            sample near the largest float times a gain above 1 overflows to infinity, which the
            output peak then shows: in such a chunk, rare as it is, every infinite output stops at
            the largest float instead, so that finite input always gives finite output.
        */
        template <bool stereo>
        static inline void applyGains (float* left, float* right, int start, int n, const float* gains, Peaks& peaks) noexcept
        {
            for (int j = 0; j < n; ++j)
                peaks.write<stereo> (left, right, start + j, left[start + j], stereo ? right[start + j] : left[start + j], gains[j]);

            constexpr auto largest = std::numeric_limits<float>::max();

            if (peaks.output > largest)
            {
                for (int j = start; j < start + n; ++j)
                {
                    left[j] = std::min (std::max (left[j], -largest), largest);

                    if (stereo)
                        right[j] = std::min (std::max (right[j], -largest), largest);
                }

                peaks.output = largest;
            }
        }

        /** Frames while the controls are still gliding, in chunks like the settled frames below:
            the controls and the detector advance frame by frame (an envelope coefficient is
            recomputed only when the smoothed time it comes from has changed) and leave each
            frame's level and controls, then the gain computer takes the whole chunk at once.
            Returns the index of the first frame after the controls came to rest.
        */
        template <bool stereo>
        int glide (float* left, float* right, int i, int numSamples) noexcept
        {
            // Locals for the loop, written back at the end.
            auto c = controls;
            auto env = envelopes;
            auto framePeaks = peaks;
            auto attackCoefficient = attack;
            auto releaseCoefficient = release;

            float levels[chunkFrames], thresholdsDb[chunkFrames], ratios[chunkFrames], makeupsDb[chunkFrames],
                wetWeights[chunkFrames], gains[chunkFrames];
            auto moved = true;

            while (moved && i < numSamples)
            {
                const auto limit = std::min (chunkFrames, numSamples - i);
                auto n = 0;

                for (; n < limit && moved; ++n)
                {
                    float l, r;
                    const auto magnitude = takeInput<stereo> (left, right, i + n, l, r);
                    moved = smoothControls (c, targets, smoothingCoefficient);

                    thresholdsDb[n] = c.thresholdDb;
                    ratios[n] = c.ratio;
                    makeupsDb[n] = c.makeupDb;
                    wetWeights[n] = c.mix * c.engage;

                    if (nonFinite (l, r))
                    {
                        levels[n] = silence<stereo> (left, right, i + n, env);
                        continue;
                    }

                    framePeaks.input = std::max (framePeaks.input, magnitude);

                    if (magnitude > env.detector)
                        attackCoefficient.follow (c.attackMs, sampleRateHz);
                    else
                        releaseCoefficient.follow (c.releaseMs, sampleRateHz);

                    levels[n] = env.advance (magnitude, attackCoefficient, releaseCoefficient, recoveryCoefficient, recoveryComplement);
                    env.flush();
                }

                for (int j = 0; j < n; ++j)
                {
                    const auto reductionDb = reductionDbFor (levels[j], thresholdsDb[j], 1.0f - 1.0f / ratios[j]);
                    gains[j] = appliedGain (wetWeights[j], wetGainFor (wetGainExponent (makeupsDb[j], reductionDb)));
                }

                applyGains<stereo> (left, right, i, n, gains, framePeaks);
                gainReductionDb = reductionDbFor (levels[n - 1], thresholdsDb[n - 1], 1.0f - 1.0f / ratios[n - 1]);
                i += n;
            }

            controls = c;
            envelopes = env;
            peaks = framePeaks;
            attack = attackCoefficient;
            release = releaseCoefficient;
            return i;
        }

        /** Frames with every control at rest, in chunks. Slope, wet weight, envelope coefficients
            and the gain under the knee are fixed, so the gain computer no longer depends on the
            frame before: the detector runs frame by frame and leaves its levels, the gain computer
            then takes the whole chunk at once (vector instructions do several frames per step), and
            a chunk whose levels all lie safely under the knee skips it. With a dry output (bypassed
            or mix 0) the gain is exactly 1 and only the reduction of the block's last frame, the
            one that is kept, is computed.
        */
        template <bool stereo, bool wet>
        void settled (float* left, float* right, int i, int numSamples) noexcept
        {
            const auto thresholdDb = controls.thresholdDb;
            const auto slope = 1.0f - 1.0f / controls.ratio;
            const auto makeupDb = controls.makeupDb;
            const auto wetWeight = controls.mix * controls.engage;
            const auto gainUnderKnee = appliedGain (wetWeight, wetGainFor (wetGainExponent (makeupDb, 0.0f)));
            const auto kneeShortcut = (float) (std::pow (10.0, ((double) thresholdDb - (double) halfKneeDb) / 20.0)
                                               * (1.0 - kneeShortcutMargin));

            attack.follow (controls.attackMs, sampleRateHz);
            release.follow (controls.releaseMs, sampleRateHz);

            // Locals for the loop, written back at the end.
            const auto attackCoefficient = attack;
            const auto releaseCoefficient = release;
            const auto s = recoveryCoefficient;
            const auto sComplement = recoveryComplement;
            auto env = envelopes;
            auto framePeaks = peaks;

            float levels[chunkFrames];
            float gains[chunkFrames];
            auto lastLevel = levelFloor;

            while (i < numSamples)
            {
                const auto n = std::min (chunkFrames, numSamples - i);
                auto loudest = 0.0f;

                for (int j = 0; j < n; ++j)
                {
                    float l, r;
                    const auto magnitude = takeInput<stereo> (left, right, i + j, l, r);

                    if (nonFinite (l, r))
                    {
                        levels[j] = silence<stereo> (left, right, i + j, env);
                        continue;
                    }

                    framePeaks.input = std::max (framePeaks.input, magnitude);

                    levels[j] = env.advance (magnitude, attackCoefficient, releaseCoefficient, s, sComplement);
                    loudest = std::max (loudest, levels[j]);
                    env.flush();
                }

                if (wet && loudest >= kneeShortcut)
                {
                    for (int j = 0; j < n; ++j)
                        gains[j] = appliedGain (wetWeight, wetGainFor (wetGainExponent (makeupDb, reductionDbFor (levels[j], thresholdDb, slope))));
                }
                else
                {
                    std::fill (gains, gains + n, gainUnderKnee);
                }

                applyGains<stereo> (left, right, i, n, gains, framePeaks);
                lastLevel = levels[n - 1];
                i += n;
            }

            envelopes = env;
            peaks = framePeaks;
            gainReductionDb = lastLevel < kneeShortcut ? 0.0f : reductionDbFor (lastLevel, thresholdDb, slope);
        }

        template <bool stereo>
        void process (float* left, float* right, int numSamples) noexcept
        {
            auto next = controls;
            auto i = 0;

            if (smoothControls (next, targets, smoothingCoefficient))
                i = glide<stereo> (left, right, 0, numSamples);

            if (i < numSamples)
            {
                if (controls.mix * controls.engage >= dryWetWeight)
                    settled<stereo, true> (left, right, i, numSamples);
                else
                    settled<stereo, false> (left, right, i, numSamples);
            }
        }
    };
}
