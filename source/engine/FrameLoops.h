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
#include <tuple>

namespace
{
    inline float smoothTowards (float smoothed, float target, float k) noexcept
    {
        return (target - smoothed) * k + smoothed;
    }

    /** A float's magnitude as its bits, which for magnitudes order as the values do. */
    inline std::int32_t bitsOfMagnitude (float value) noexcept
    {
        std::int32_t bits;
        std::memcpy (&bits, &value, sizeof (bits));
        return bits & 0x7fffffff;
    }

    inline std::int32_t flushedDenormal (std::int32_t magnitudeBits) noexcept
    {
        constexpr std::int32_t smallestNormalBits = 0x00800000;
        return magnitudeBits < smallestNormalBits ? 0 : magnitudeBits;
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

    /** Four floats that vector instructions take at once (GCC's and Clang's vector extension). */
    using Float4 = float __attribute__ ((vector_size (16)));

    inline void store (float* destination, Float4 values) noexcept { std::memcpy (destination, &values, sizeof (values)); }

    struct Float4x4
    {
        Float4 rows[4];
        const Float4& operator[] (int i) const noexcept { return rows[i]; }
    };

    /** Four frames' vectors turned into four vectors of one lane each: a 4 x 4 transpose. */
    inline Float4x4 transpose (const Float4* r) noexcept
    {
        const auto t0 = __builtin_shufflevector (r[0], r[1], 0, 4, 1, 5);
        const auto t1 = __builtin_shufflevector (r[2], r[3], 0, 4, 1, 5);
        const auto t2 = __builtin_shufflevector (r[0], r[1], 2, 6, 3, 7);
        const auto t3 = __builtin_shufflevector (r[2], r[3], 2, 6, 3, 7);
        return { { __builtin_shufflevector (t0, t1, 0, 1, 4, 5), __builtin_shufflevector (t0, t1, 2, 3, 6, 7),
                   __builtin_shufflevector (t2, t3, 0, 1, 4, 5), __builtin_shufflevector (t2, t3, 2, 3, 6, 7) } };
    }

    /** One smoothing step of four controls at once: smoothTowards on every lane. */
    inline Float4 smoothStep (Float4 smoothed, Float4 target, Float4 k) noexcept { return (target - smoothed) * k + smoothed; }

    inline bool sameVector (Float4 a, Float4 b) noexcept { return std::memcmp (&a, &b, sizeof (Float4)) == 0; }

    /** Whether a smoothed time is close enough to its target to be stepped frame by frame to
        rest: a step moves it by at most 2^-19 of itself, 16 to 32 float steps. Further away a
        closed form may stand in for the steps (TimeGlider), because the steps that bring a time
        to rest walk its last few hundred float steps one at a time and stop at the first value
        from which a step moves nothing: where they rest depends only on the side they come from,
        not on where they started.
    */
    inline bool closeToTarget (float timeMs, float targetMs, float k) noexcept
    {
        return std::abs (targetMs - timeMs) * k <= timeMs * 0x1p-19f;
    }

    using EnvelopeCoefficient = Tarsel::EnvelopeCoefficient;

    /** Brings an envelope coefficient to a smoothed time: exp(-1 / (time x rate)) rounded to single
        precision, with its complement, recomputed only when the time has changed.
    */
    inline void follow (EnvelopeCoefficient& coefficient, float smoothedTimeMs, double sampleRateHz) noexcept
    {
        if (smoothedTimeMs != coefficient.timeMs)
        {
            coefficient.timeMs = smoothedTimeMs;
            coefficient.value = (float) onePoleCoefficient ((double) smoothedTimeMs * sampleRateHz * 0.001);
            coefficient.complement = 1.0f - coefficient.value;
        }
    }

    /** The envelope coefficient of a gliding time, which a glide holds for a span of frames:
        exp(-1 / (time x rate)) from a short series in single precision, x = -1 / (time x rate)
        never below -1/8 (1 ms at the lowest rate), within one float step of the exponential's
        rounding and at a fraction of its cost. Times at rest take the exponential's (follow).
    */
    inline EnvelopeCoefficient glidingCoefficient (float timeMs, float framesPerMs) noexcept
    {
        const auto x = -1.0f / (timeMs * framesPerMs);
        // clang-format off
        const auto expMinusOne = x * (1.0f + x * (1.0f / 2.0f + x * (1.0f / 6.0f + x * (1.0f / 24.0f
                                     + x * (1.0f / 120.0f + x * (1.0f / 720.0f))))));
        // clang-format on
        const auto value = 1.0f + expMinusOne;
        return { timeMs, value, 1.0f - value };
    }

    using TimeGlide = Tarsel::TimeGlide;
    using GlideMode = Tarsel::TimeGlide::Mode;

    /** A time at rest at a value: from a prepare or a jump to the targets. */
    inline void restAt (TimeGlide& glide, float timeMs) noexcept
    {
        glide = {};
        glide.targetMs = timeMs;
        glide.heldMs = timeMs;
    }

    /** How a glide moves attack and release (TimeGlide): each frame's time, the coefficient the
        detector takes from it and how long that holds, all from the grid's chunks and the steps
        into them, never from where a block begins or ends.
    */
    struct TimeGlider
    {
        static constexpr int chunkFrames = Tarsel::glideChunkFrames;

        const double* decay;       // (1 - k)^j for j = 0 ... chunkFrames
        const double* chunkDecay;  // (1 - k)^(chunkFrames x 2^i) for i = 0 ... 2
        float k;
        float framesPerMs;
        double sampleRateHz;

        /** While a time glides in closed form, each of its coefficients holds for a span of
            frames within which the time changes by at most this much of itself: from 4 frames,
            where it changes fastest (right after a jump of its target: at 8 kHz from 1 towards
            100 ms by 60 % in the first frame), to 4 chunks.
        */
        static constexpr float spanChange = 1.0f / 32.0f;
        static constexpr int shortestSpan = 4;
        static constexpr int longestSpan = 4 * chunkFrames;

        /** (1 - k)^steps, for steps up to a chunk or a chunk times 2 or 4. */
        double decayOver (int steps) const noexcept
        {
            if (steps <= chunkFrames)
                return decay[steps];

            return chunkDecay[steps <= 2 * chunkFrames ? 1 : 2];
        }

        static float timeWith (const TimeGlide& glide, double decayed) noexcept
        {
            return (float) ((double) glide.targetMs + glide.distanceMs * decayed);
        }

        /** A closed-form time after a number of steps into the chunk. */
        float timeAfter (const TimeGlide& glide, int steps) const noexcept { return timeWith (glide, decay[steps]); }

        /** The decay at the middle of a span of frames from a step of the chunk on (the frames
            from step j on take the times after steps j + 1 and on): between its two middle frames.
        */
        double decayAtMiddle (int fromStep, int length) const noexcept
        {
            return decayOver (fromStep + length / 2) * (0.5 * (1.0 + decay[1]));
        }

        /** Takes a time's target for a block that starts at a phase of the grid. A new target far
            from the time starts a closed form from where the time stands, referred to the chunk's
            first step; a close one is stepped to frame by frame.
        */
        void retarget (TimeGlide& glide, float timeMs, float targetMs, int phase) const noexcept
        {
            if (sameBits (targetMs, glide.targetMs))
                return;

            glide.targetMs = targetMs;
            glide.heldMs = timeMs;

            if (closeToTarget (timeMs, targetMs, k))
            {
                glide.mode = GlideMode::stepwise;
                return;
            }

            glide.mode = GlideMode::closedForm;
            glide.distanceMs = ((double) timeMs - (double) targetMs) / decay[phase];
            glide.firstStep = phase;
            plan (glide);
        }

        /** A time at the end of a chunk: a closed form moves on by the chunk, and from close to its
            target on is stepped frame by frame; a stepped time that a step no longer moves is at
            rest.
        */
        void cross (TimeGlide& glide, float& timeMs) const noexcept
        {
            if (glide.mode == GlideMode::closedForm)
            {
                glide.distanceMs *= decay[chunkFrames];
                glide.firstStep = 0;
                timeMs = timeWith (glide, 1.0);

                if (closeToTarget (timeMs, glide.targetMs, k))
                    glide.mode = GlideMode::stepwise;
                else if (--glide.chunksLeft <= 0)
                    plan (glide);
            }
            else if (glide.mode == GlideMode::stepwise && sameBits (smoothTowards (timeMs, glide.targetMs, k), timeMs))
            {
                glide.mode = GlideMode::rest;
            }

            glide.heldMs = timeMs;
        }

        /** Chooses the span of a closed form's coefficients from its first step in the chunk on:
            the longest power of two within which the time changes by at most spanChange of
            itself. A span of a chunk or more starts with a chunk; its one coefficient is computed
            here and holds until it ends.
        */
        void plan (TimeGlide& glide) const noexcept
        {
            const auto from = glide.firstStep;
            const auto first = timeAfter (glide, from + 1);
            auto length = from == 0 ? longestSpan : chunkFrames;

            for (; length > shortestSpan; length /= 2)
            {
                const auto last = timeWith (glide, decayOver (from == 0 ? length : std::min (from + length, chunkFrames)));

                if (std::abs (last - first) <= spanChange * std::min (first, last))
                    break;
            }

            glide.spanFrames = length;
            glide.chunksLeft = length / chunkFrames;

            if (length >= chunkFrames && from == 0)
                glide.held = glidingCoefficient (timeWith (glide, decayAtMiddle (0, length)), framesPerMs);
        }

        /** How many frames one coefficient of a time holds for from a span's start, at most to the
            chunk's end.
        */
        static int spanInChunk (const TimeGlide& glide) noexcept
        {
            return glide.mode == GlideMode::closedForm ? std::min (glide.spanFrames, chunkFrames) : chunkFrames;
        }

        /** The coefficient a time gives the detector at a frame of the chunk: the exponential's of
            the time it holds when it does not glide in closed form, else that of its span's
            middle (of the part of the span after the step at which the closed form began).
        */
        EnvelopeCoefficient coefficientAt (const TimeGlide& glide, EnvelopeCoefficient& exact, int frame) const noexcept
        {
            if (glide.mode != GlideMode::closedForm)
            {
                follow (exact, glide.heldMs, sampleRateHz);
                return exact;
            }

            if (glide.spanFrames >= chunkFrames && glide.firstStep == 0)
                return glide.held;

            const auto length = std::min (glide.spanFrames, chunkFrames);
            const auto spanStart = frame - frame % length;
            const auto first = std::max (spanStart, glide.firstStep);
            return glidingCoefficient (timeWith (glide, decayAtMiddle (first, std::min (spanStart + length, chunkFrames) - first)), framesPerMs);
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

    /** Whether levels up to the loudest all lie safely under the knee of a threshold, so that the
        gain computer's reduction is exactly 0 for each at that threshold or a higher one: with the
        same margin over the decibel arithmetic's rounding as the frames at rest have.
    */
    inline bool underKnee (float loudest, float thresholdDb) noexcept
    {
        return 20.0f * EngineMath::log10 (std::max (loudest, levelFloor)) < thresholdDb - halfKneeDb - kneeShortcutMarginDb;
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
            return advanceWith (magnitude, attacking ? attack.value : release.value, attacking ? attack.complement : release.complement,
                                recoveryCoefficient, recoveryComplement);
        }

        inline float advanceWith (float magnitude, float c, float cComplement, float recoveryCoefficient, float recoveryComplement) noexcept
        {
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
        TimeGlider timeGlider;
        double sampleRateHz;
        float recoveryCoefficient;
        float recoveryComplement;
        Envelopes envelopes;
        float gainReductionDb;
        EnvelopeCoefficient& attack;
        EnvelopeCoefficient& release;
        TimeGlide& attackGlide;
        TimeGlide& releaseGlide;
        int& gridPhase;
        Tarsel::SettledConstants& constants;
        Peaks peaks {};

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

        /** A glide's frames go in the chunks of the grid (TimeGlider), longer ones. */
        static constexpr int gridFrames = TimeGlider::chunkFrames;

        /** A chunk's detector magnitudes and its input peak, all frames at once (vector
            instructions take several), when every sample is finite; false otherwise, and then
            the frames are taken one by one.
        */
        template <bool stereo>
        static inline bool magnitudesOf (const float* left, const float* right, int start, int n, float* magnitudes, float& inputPeak) noexcept
        {
            // On the bits: a magnitude's bits order as its value does, and integer maxima run on
            // vector instructions where IEEE floats' do not. Bits from infinity's up are not finite.
            constexpr std::int32_t nonFiniteBits = 0x7f800000;
            auto peakBits = bitsOfMagnitude (inputPeak);

            for (int j = 0; j < n; ++j)
            {
                // A denormal magnitude is 0 to the float arithmetic here (denormals are off), so
                // it is 0 on the bits too, as the meters must show it.
                const auto l = flushedDenormal (bitsOfMagnitude (left[start + j]));
                const auto r = stereo ? flushedDenormal (bitsOfMagnitude (right[start + j])) : l;
                const auto magnitude = std::max (l, r);
                std::memcpy (magnitudes + j, &magnitude, sizeof (float));
                peakBits = std::max (peakBits, magnitude);
            }

            if (peakBits >= nonFiniteBits)
                return false;

            std::memcpy (&inputPeak, &peakBits, sizeof (float));
            return true;
        }

        /** Whether two channels' frames of a chunk lie apart in memory, as a host's separate
            channels do.
        */
        static inline bool apart (const float* a, const float* b, int n) noexcept
        {
            const auto x = reinterpret_cast<std::uintptr_t> (a);
            const auto y = reinterpret_cast<std::uintptr_t> (b);
            const auto bytes = sizeof (float) * (std::uintptr_t) n;
            return x + bytes <= y || y + bytes <= x;
        }

        /** The detector over a chunk: each frame's level, from advance (envelopes, magnitude,
            frame), and the loudest. All at once where every sample is finite (magnitudesOf), else
            frame by frame, a non-finite frame silenced.
        */
        template <bool stereo, typename Advance>
        static inline float detect (float* left, float* right, int i, int n, float* magnitudes, float* levels, Envelopes& env, Peaks& peaks,
                                    Advance&& advance) noexcept
        {
            auto loudest = 0.0f;

            if (magnitudesOf<stereo> (left, right, i, n, magnitudes, peaks.input))
            {
                for (int j = 0; j < n; ++j)
                {
                    levels[j] = advance (env, magnitudes[j], j);
                    loudest = std::max (loudest, levels[j]);
                    env.flush();
                }

                return loudest;
            }

            for (int j = 0; j < n; ++j)
            {
                float l, r;
                const auto magnitude = takeInput<stereo> (left, right, i + j, l, r);

                if (nonFinite (l, r))
                {
                    levels[j] = silence<stereo> (left, right, i + j, env);
                    continue;
                }

                peaks.input = std::max (peaks.input, magnitude);
                levels[j] = advance (env, magnitude, j);
                loudest = std::max (loudest, levels[j]);
                env.flush();
            }

            return loudest;
        }

        /** Applies a chunk's gains to its frames (still the input, or zeros where silenced). A finite
            sample near the largest float times a gain above 1 overflows to infinity, which the
            output peak then shows: in such a chunk, rare as it is, every infinite output stops at
            the largest float instead, so that finite input always gives finite output.
        */
        template <bool stereo>
        static inline void applyGains (float* left, float* right, int start, int n, const float* gains, Peaks& peaks) noexcept
        {
            if (! stereo || apart (left + start, right + start, n))
            {
                // Channels apart in memory, so vector instructions take several frames at once.
                auto* __restrict l = left + start;
                auto* __restrict r = right + start;
                auto outputBits = bitsOfMagnitude (peaks.output);

                for (int j = 0; j < n; ++j)
                {
                    const auto outLeft = l[j] * gains[j];
                    l[j] = outLeft;
                    auto outMagnitude = bitsOfMagnitude (outLeft);

                    if (stereo)
                    {
                        const auto outRight = r[j] * gains[j];
                        r[j] = outRight;
                        outMagnitude = std::max (outMagnitude, bitsOfMagnitude (outRight));
                    }

                    outputBits = std::max (outputBits, outMagnitude);
                }

                std::memcpy (&peaks.output, &outputBits, sizeof (float));
            }
            else
            {
                for (int j = 0; j < n; ++j)
                    peaks.write<stereo> (left, right, start + j, left[start + j], stereo ? right[start + j] : left[start + j], gains[j]);
            }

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

        /** Frames while the controls are still gliding, in the chunks of the grid (a block's
            first chunk ends where the grid's does). Threshold, ratio, makeup and mix, which the
            gain computer takes at every frame, are smoothed frame by frame, as one vector, and
            turned into a row per control; engage too while it moves. Attack and release only set
            the detector's two coefficients: a time at rest or stepped keeps the exponential's,
            a closed-form one (TimeGlide) takes, for each span of frames (spanFramesFor), the
            coefficient of the span's middle. The detector then runs span by span and leaves its
            levels, and the gain computer takes the whole chunk, skipping the logarithm where
            every level lies safely under the knee of the lowest threshold the chunk passes. A
            chunk after which a smoothing step would move no control and no time glides ends the
            glide: from there every step leaves them as they are. Returns the index of the first
            frame after the glide.
        */
        template <bool stereo>
        __attribute__ ((noinline)) int glide (float* left, float* right, int i, int numSamples) noexcept
        {
            // Locals for the loop, written back at the end.
            auto gainControls = Float4 { controls.thresholdDb, controls.ratio, controls.makeupDb, controls.mix };
            const auto gainTargets = Float4 { targets.thresholdDb, targets.ratio, targets.makeupDb, targets.mix };
            auto others = Float4 { controls.engage, controls.attackMs, controls.releaseMs, 0.0f };
            const auto otherTargets = Float4 { targets.engage, targets.attackMs, targets.releaseMs, 0.0f };
            const auto k = smoothingCoefficient;
            const Float4 k4 { k, k, k, k };
            auto phase = gridPhase;
            auto env = envelopes;
            auto framePeaks = peaks;

            float magnitudes[gridFrames], levels[gridFrames], thresholdsDb[gridFrames], ratios[gridFrames], makeupsDb[gridFrames],
                wetWeights[gridFrames], reductionsDb[gridFrames], gains[gridFrames];
            auto moved = true;

            while (moved && i < numSamples)
            {
                const auto n = std::min (gridFrames - phase, numSamples - i);
                const auto engageMoves = ! sameBits (smoothTowards (others[0], otherTargets[0], k), others[0]);

                if (engageMoves || attackGlide.mode == GlideMode::stepwise || releaseGlide.mode == GlideMode::stepwise)
                    smoothChunk<true> (n, gainControls, gainTargets, others, otherTargets, k4, thresholdsDb, ratios, makeupsDb, wetWeights);
                else
                    smoothChunk<false> (n, gainControls, gainTargets, others, otherTargets, k4, thresholdsDb, ratios, makeupsDb, wetWeights);

                const auto loudest = detectGliding<stereo> (left, right, i, phase, n, magnitudes, levels, env, framePeaks);

                // A smoothed threshold moves one way through a block, so its lowest is at an end.
                if (underKnee (loudest, std::min (thresholdsDb[0], thresholdsDb[n - 1])))
                {
                    for (int j = 0; j < n; ++j)
                        gains[j] = appliedGain (wetWeights[j], wetGainFor (wetGainExponent (makeupsDb[j], 0.0f)));

                    gainReductionDb = 0.0f;
                }
                else
                {
                    for (int j = 0; j < n; ++j)
                    {
                        reductionsDb[j] = reductionDbFor (levels[j], thresholdsDb[j], 1.0f - 1.0f / ratios[j]);
                        gains[j] = appliedGain (wetWeights[j], wetGainFor (wetGainExponent (makeupsDb[j], reductionsDb[j])));
                    }

                    gainReductionDb = reductionsDb[n - 1];
                }

                applyGains<stereo> (left, right, i, n, gains, framePeaks);
                i += n;
                phase += n;

                // A closed-form time, stepped above or not, is where its closed form has it.
                if (phase == gridFrames)
                {
                    // (A vector's element is no reference: through plain floats and back.)
                    float attackMs = others[1], releaseMs = others[2];
                    timeGlider.cross (attackGlide, attackMs);
                    timeGlider.cross (releaseGlide, releaseMs);
                    others[1] = attackMs;
                    others[2] = releaseMs;
                    phase = 0;
                }
                else
                {
                    if (attackGlide.mode == GlideMode::closedForm)
                        others[1] = timeGlider.timeAfter (attackGlide, phase);

                    if (releaseGlide.mode == GlideMode::closedForm)
                        others[2] = timeGlider.timeAfter (releaseGlide, phase);
                }

                // The controls are at rest once a step would leave them as they are: the steps
                // from there on are the same step of the same values.
                moved = ! (sameVector (smoothStep (gainControls, gainTargets, k4), gainControls)
                           && sameBits (smoothTowards (others[0], otherTargets[0], k), others[0]) && attackGlide.mode == GlideMode::rest
                           && releaseGlide.mode == GlideMode::rest);
            }

            controls = { gainControls[0], gainControls[1], others[1], others[2], gainControls[2], gainControls[3], others[0] };
            envelopes = env;
            peaks = framePeaks;
            gridPhase = phase;
            return i;
        }

        /** The detector over n frames of a glide from a phase of the grid chunk, span by span with
            each span's coefficients; returns the loudest level.
        */
        template <bool stereo>
        float detectGliding (float* left, float* right, int i, int phase, int n, float* magnitudes, float* levels, Envelopes& env,
                             Peaks& framePeaks) noexcept
        {
            const auto spanFrames = std::min (TimeGlider::spanInChunk (attackGlide), TimeGlider::spanInChunk (releaseGlide));
            const auto s = recoveryCoefficient;
            const auto sComplement = recoveryComplement;
            auto loudest = 0.0f;

            for (auto frame = phase; frame < phase + n;)
            {
                const auto end = std::min (phase + n, frame - frame % spanFrames + spanFrames);
                const auto a = timeGlider.coefficientAt (attackGlide, attack, frame);
                const auto r = timeGlider.coefficientAt (releaseGlide, release, frame);
                const auto j = frame - phase;

                loudest = std::max (loudest, detect<stereo> (left, right, i + j, end - frame, magnitudes + j, levels + j, env, framePeaks,
                                                             [a, r, s, sComplement] (Envelopes& e, float magnitude, int) {
                                                                 return e.advance (magnitude, a, r, s, sComplement);
                                                             }));
                frame = end;
            }

            return loudest;
        }

        /** Smooths a chunk's controls frame by frame: threshold, ratio, makeup and mix as one
            vector, lane by lane the same single-precision steps as one at a time, turned four
            frames at a time into a row of four frames per control; with them, when stepwise,
            engage, attack and release as another vector. Otherwise engage is at rest and the wet
            weight takes it as it is.
        */
        template <bool stepwise>
        static inline void smoothChunk (int n, Float4& gainControls, Float4 gainTargets, Float4& others, Float4 otherTargets, Float4 k4,
                                        float* thresholdsDb, float* ratios, float* makeupsDb, float* wetWeights) noexcept
        {
            const auto engage = others[0];
            const Float4 restingEngage { engage, engage, engage, engage };
            auto frame = 0;

            for (; frame + 4 <= n; frame += 4)
            {
                Float4 f[4];
                float engages[4];

                for (int m = 0; m < 4; ++m)
                {
                    gainControls = smoothStep (gainControls, gainTargets, k4);
                    f[m] = gainControls;

                    if (stepwise)
                    {
                        others = smoothStep (others, otherTargets, k4);
                        engages[m] = others[0];
                    }
                }

                const auto rows = transpose (f);
                store (thresholdsDb + frame, rows[0]);
                store (ratios + frame, rows[1]);
                store (makeupsDb + frame, rows[2]);
                store (wetWeights + frame, rows[3] * (stepwise ? Float4 { engages[0], engages[1], engages[2], engages[3] } : restingEngage));
            }

            for (; frame < n; ++frame)
            {
                gainControls = smoothStep (gainControls, gainTargets, k4);

                if (stepwise)
                    others = smoothStep (others, otherTargets, k4);

                thresholdsDb[frame] = gainControls[0];
                ratios[frame] = gainControls[1];
                makeupsDb[frame] = gainControls[2];
                wetWeights[frame] = gainControls[3] * others[0];
            }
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
        __attribute__ ((noinline)) void settled (float* left, float* right, int i, int numSamples) noexcept
        {
            const auto thresholdDb = controls.thresholdDb;
            const auto slope = 1.0f - 1.0f / controls.ratio;
            const auto makeupDb = controls.makeupDb;
            const auto wetWeight = controls.mix * controls.engage;

            // What the settings alone give, computed again only when they change.
            if (! (sameBits (constants.makeupDb, makeupDb) && sameBits (constants.wetWeight, wetWeight)))
            {
                constants.makeupDb = makeupDb;
                constants.wetWeight = wetWeight;
                constants.gainUnderKnee = appliedGain (wetWeight, wetGainFor (wetGainExponent (makeupDb, 0.0f)));
            }

            if (! sameBits (constants.thresholdDb, thresholdDb))
            {
                constants.thresholdDb = thresholdDb;
                constants.kneeShortcutLevel = (float) (std::pow (10.0, ((double) thresholdDb - (double) halfKneeDb) / 20.0)
                                                       * (1.0 - kneeShortcutMargin));
            }

            const auto gainUnderKnee = constants.gainUnderKnee;
            const auto kneeShortcut = constants.kneeShortcutLevel;

            follow (attack, controls.attackMs, sampleRateHz);
            follow (release, controls.releaseMs, sampleRateHz);

            // Locals for the loop, written back at the end.
            const auto attackCoefficient = attack;
            const auto releaseCoefficient = release;
            const auto s = recoveryCoefficient;
            const auto sComplement = recoveryComplement;
            auto env = envelopes;
            auto framePeaks = peaks;

            float magnitudes[chunkFrames], levels[chunkFrames], reductionsDb[chunkFrames], gains[chunkFrames];
            auto lastLevel = levelFloor;
            auto lastReductionDb = 0.0f;  // of the block's last frame, where the wet frames computed it

            while (i < numSamples)
            {
                const auto n = std::min (chunkFrames, numSamples - i);
                const auto loudest = detect<stereo> (left, right, i, n, magnitudes, levels, env, framePeaks, [&] (Envelopes& e, float magnitude, int) {
                    return e.advance (magnitude, attackCoefficient, releaseCoefficient, s, sComplement);
                });

                if (wet && loudest >= kneeShortcut)
                {
                    for (int j = 0; j < n; ++j)
                    {
                        reductionsDb[j] = reductionDbFor (levels[j], thresholdDb, slope);
                        gains[j] = appliedGain (wetWeight, wetGainFor (wetGainExponent (makeupDb, reductionsDb[j])));
                    }

                    lastReductionDb = reductionsDb[n - 1];
                }
                else
                {
                    std::fill (gains, gains + n, gainUnderKnee);
                    lastReductionDb = 0.0f;  // every level of the chunk lies under the knee's shortcut
                }

                applyGains<stereo> (left, right, i, n, gains, framePeaks);
                lastLevel = levels[n - 1];
                i += n;
            }

            envelopes = env;
            peaks = framePeaks;

            if (wet)
                gainReductionDb = lastReductionDb;
            else
                gainReductionDb = lastLevel < kneeShortcut ? 0.0f : reductionDbFor (lastLevel, thresholdDb, slope);
        }

        /** Runs the block; returns whether the controls are at rest after it. Controls known to
            be at rest, with the targets they rest at, go straight to the settled frames.
        */
        template <bool stereo>
        bool process (float* left, float* right, int numSamples, bool atRest) noexcept
        {
            auto i = 0;

            if (! atRest)
            {
                timeGlider.retarget (attackGlide, controls.attackMs, targets.attackMs, gridPhase);
                timeGlider.retarget (releaseGlide, controls.releaseMs, targets.releaseMs, gridPhase);

                auto next = controls;

                if (smoothControls (next, targets, smoothingCoefficient) || attackGlide.mode != GlideMode::rest
                    || releaseGlide.mode != GlideMode::rest)
                    i = glide<stereo> (left, right, 0, numSamples);

                if (i == numSamples)
                    return false;
            }

            if (controls.mix * controls.engage >= dryWetWeight)
                settled<stereo, true> (left, right, i, numSamples);
            else
                settled<stereo, false> (left, right, i, numSamples);

            // Nothing glides in settled frames, so the grid's chunks pass them by.
            static_assert ((gridFrames & (gridFrames - 1)) == 0, "the grid's phase by a mask");
            gridPhase = (gridPhase + numSamples - i) & (gridFrames - 1);
            return true;
        }
    };
}
