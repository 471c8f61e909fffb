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

    /** The seven controls as two vectors, for a glide: threshold, ratio, makeup and mix, then
        engage, attack and release (and a lane that stays 0).
    */
    struct ControlVectors
    {
        Float4 first, second;

        static ControlVectors of (const Controls& c) noexcept
        {
            return { Float4 { c.thresholdDb, c.ratio, c.makeupDb, c.mix }, Float4 { c.engage, c.attackMs, c.releaseMs, 0.0f } };
        }

        Controls controls() const noexcept
        {
            return { first[0], first[1], second[1], second[2], first[2], first[3], second[0] };
        }

        /** One smoothing step, smoothTowards on every lane. */
        void smoothTowards (const ControlVectors& target, Float4 k) noexcept
        {
            first = (target.first - first) * k + first;
            second = (target.second - second) * k + second;
        }

        bool sameAs (const ControlVectors& other) const noexcept
        {
            return std::memcmp (this, &other, sizeof (ControlVectors)) == 0;
        }
    };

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

    /** The envelope coefficients of a glide's frames, exp(-1 / (time x rate)) rounded to single
        precision: bit for bit what the double-precision exponential gives, at a fraction of its cost,
        for many frames at once (vector instructions take several). Each comes from x = -1 / (time x
        rate), never below -1/8 (1 ms at the lowest rate), and exp(x) - 1 as a short series in single
        precision, rounded once as 1 + (exp(x) - 1). That rounding is the exponential's own wherever
        the series lands further from the middle between two floats than its error bound; where it
        lands nearer, which the residual of the rounding tells exactly, the exponential decides.
    */
    struct GlideCoefficient
    {
        float value;
        bool decided;
    };

    inline GlideCoefficient glideCoefficient (float timeMs, float framesPerMs) noexcept
    {
        // Floats in [0.5, 1), where every coefficient lies, are 2^-24 apart.
        constexpr float halfStep = 0x1p-25f;

        // The series' error relative to exp(x) - 1, from x's three roundings (1.8e-7), the
        // series' own (1.5e-7) and its last term (1e-9), is under 3.5e-7: bounded three times over.
        // The absolute part covers the double-precision exponential's own error.
        constexpr float relativeErrorBound = 1.0e-6f;
        constexpr float absoluteErrorBound = 1.0e-15f;

        const auto x = -1.0f / (timeMs * framesPerMs);
        // clang-format off
        const auto expMinusOne = x * (1.0f + x * (1.0f / 2.0f + x * (1.0f / 6.0f + x * (1.0f / 24.0f
                                     + x * (1.0f / 120.0f + x * (1.0f / 720.0f))))));
        // clang-format on
        const auto value = 1.0f + expMinusOne;
        const auto residual = expMinusOne - (value - 1.0f);  // exact: what the rounding dropped

        return { value, halfStep - std::abs (residual) > relativeErrorBound * std::abs (expMinusOne) + absoluteErrorBound };
    }

    /** The coefficients of a chunk's frames, or -1 for a frame whose series could not decide the
        rounding: exactCoefficient gives that one, only where the detector uses it.
    */
    inline void glideCoefficients (const float* timesMs, int n, float framesPerMs, float* values) noexcept
    {
        for (int j = 0; j < n; ++j)
        {
            const auto coefficient = glideCoefficient (timesMs[j], framesPerMs);
            values[j] = coefficient.decided ? coefficient.value : -1.0f;
        }
    }

    inline float exactCoefficient (float timeMs, double sampleRateHz) noexcept
    {
        return (float) onePoleCoefficient ((double) timeMs * sampleRateHz * 0.001);
    }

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

        /** The same with a frame's own coefficients, as a glide has them (glideCoefficients): one
            that the series left undecided comes from the exponential, here, where it is used.
        */
        inline float advance (float magnitude, float attackValue, float releaseValue, float attackMs, float releaseMs,
                              double sampleRateHz, float recoveryCoefficient, float recoveryComplement) noexcept
        {
            const auto attacking = magnitude > detector;
            auto c = attacking ? attackValue : releaseValue;

            if (c < 0.0f)
                c = exactCoefficient (attacking ? attackMs : releaseMs, sampleRateHz);

            return advanceWith (magnitude, c, 1.0f - c, recoveryCoefficient, recoveryComplement);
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
        double sampleRateHz;
        float recoveryCoefficient;
        float recoveryComplement;
        Envelopes envelopes;
        float gainReductionDb;
        EnvelopeCoefficient& attack;
        EnvelopeCoefficient& release;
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

        /** Applies a chunk's gains to its frames (still the input, or zeros where silenced). A finite
            sample near the largest float times a gain above 1 overflows to infinity, which the
            output peak then shows: in such a chunk, rare as it is, every infinite output stops at
            the largest float instead, so that finite input always gives finite output.
        */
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

        /** Frames while the controls are still gliding, in chunks like the settled frames below.
            For a chunk, the controls are smoothed frame by frame first and the envelope
            coefficients of their times computed for all its frames at once (glideCoefficients);
            the detector then runs frame by frame and leaves its levels, and the gain computer
            takes the whole chunk, skipping the logarithm where every level lies safely under the
            knee of the lowest threshold the chunk passes. A chunk after which a smoothing step
            would move no control ends the glide: from there every step leaves them as they are.
            Returns the index of the first frame after the glide.
        */
        template <bool stereo>
        int glide (float* left, float* right, int i, int numSamples) noexcept
        {
            // Locals for the loop, written back at the end.
            auto c = ControlVectors::of (controls);
            const auto target = ControlVectors::of (targets);
            const Float4 k4 { smoothingCoefficient, smoothingCoefficient, smoothingCoefficient, smoothingCoefficient };
            const auto framesPerMs = (float) (sampleRateHz * 0.001);
            auto env = envelopes;
            auto framePeaks = peaks;

            float magnitudes[chunkFrames], levels[chunkFrames], thresholdsDb[chunkFrames], ratios[chunkFrames], makeupsDb[chunkFrames],
                wetWeights[chunkFrames], attacksMs[chunkFrames], releasesMs[chunkFrames], attackValues[chunkFrames],
                releaseValues[chunkFrames], reductionsDb[chunkFrames], gains[chunkFrames];
            auto moved = true;

            while (moved && i < numSamples)
            {
                const auto n = std::min (chunkFrames, numSamples - i);

                // The seven controls as two vectors, smoothed together: lane by lane the same
                // single-precision steps as one at a time. Four frames' vectors at a time are then
                // turned into a row of four frames per control.
                auto frame = 0;

                for (; frame + 4 <= n; frame += 4)
                {
                    Float4 f[4], e[4];

                    for (int m = 0; m < 4; ++m)
                    {
                        c.smoothTowards (target, k4);
                        f[m] = c.first;
                        e[m] = c.second;
                    }

                    const auto first = transpose (f);
                    const auto second = transpose (e);
                    store (thresholdsDb + frame, first[0]);
                    store (ratios + frame, first[1]);
                    store (makeupsDb + frame, first[2]);
                    store (wetWeights + frame, first[3] * second[0]);
                    store (attacksMs + frame, second[1]);
                    store (releasesMs + frame, second[2]);
                }

                for (; frame < n; ++frame)
                {
                    c.smoothTowards (target, k4);
                    thresholdsDb[frame] = c.first[0];
                    ratios[frame] = c.first[1];
                    makeupsDb[frame] = c.first[2];
                    wetWeights[frame] = c.first[3] * c.second[0];
                    attacksMs[frame] = c.second[1];
                    releasesMs[frame] = c.second[2];
                }

                // The controls are at rest once a step would leave them as they are: the steps
                // from there on are the same step of the same values.
                auto next = c;
                next.smoothTowards (target, k4);
                moved = ! next.sameAs (c);

                glideCoefficients (attacksMs, n, framesPerMs, attackValues);
                glideCoefficients (releasesMs, n, framesPerMs, releaseValues);

                const auto loudest = detect<stereo> (left, right, i, n, magnitudes, levels, env, framePeaks, [&] (Envelopes& e, float magnitude, int j) {
                    return e.advance (magnitude, attackValues[j], releaseValues[j], attacksMs[j], releasesMs[j], sampleRateHz,
                                      recoveryCoefficient, recoveryComplement);
                });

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
            }

            controls = c.controls();
            envelopes = env;
            peaks = framePeaks;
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
