// A few seconds of program-like material for demonstrations and measurements.
#include "DemoSignal.h"

#include <cmath>
#include <cstdint>

namespace DemoSignal
{
    namespace
    {
        constexpr double twoPi = 2.0 * 3.141592653589793238;
        constexpr double phraseSeconds = 8.0;  // the pattern repeats every 8 s

        // Loudness of the sustained chord over one phrase: loud for 3 s, then quiet, so the
        // recovery after sustained material can be heard (and measured) against short hits.
        double chordLevel (double t)
        {
            const auto inPhrase = std::fmod (t, phraseSeconds);

            if (inPhrase < 2.0) return 0.0;
            if (inPhrase < 5.0) return 0.7;
            return 0.03;
        }

        double kick (double sinceHit)
        {
            const auto pitchHz = 48.0 + 90.0 * std::exp (-sinceHit * 30.0);
            return 0.95 * std::exp (-sinceHit * 9.0) * std::sin (twoPi * pitchHz * sinceHit);
        }

        /** Uniform noise in [0, 1) from a seed: the 48-bit linear congruential generator of
            juce::Random, written out so that the material stays the same as it always was.
        */
        struct Noise
        {
            double next() noexcept
            {
                state = (state * 0x5deece66dULL + 11) & 0xffffffffffffULL;
                return (double) (std::uint32_t) (state >> 16) / 4294967296.0;
            }

            std::uint64_t state;
        };
    }

    int lengthInFrames (double sampleRateHz, double lengthSeconds)
    {
        return (int) std::ceil (std::max (0.0, lengthSeconds) * sampleRateHz);
    }

    void fill (double sampleRateHz, float* const* channels, int numChannels, int numFrames)
    {
        Noise random { 20261215 };

        const double chordHz[] = { 220.0, 277.18, 329.63, 440.0 };
        const double beatSeconds = 0.5;

        for (int i = 0; i < numFrames; ++i)
        {
            const auto t = i / sampleRateHz;
            const auto sinceBeat = std::fmod (t, beatSeconds);
            const auto beat = (int) (t / beatSeconds);

            auto centre = kick (sinceBeat);

            // A bass line under everything, quieter than the hits.
            centre += 0.18 * std::sin (twoPi * (beat % 4 < 2 ? 55.0 : 73.42) * t);

            // Offbeat snare-like bursts of noise, 5 ms of full level then a fast decay.
            const auto sinceOffbeat = std::fmod (t + 0.5 * beatSeconds, beatSeconds);
            const auto snareEnvelope = sinceOffbeat < 0.005 ? 1.0 : std::exp (-(sinceOffbeat - 0.005) * 60.0);
            const auto noise = random.next() * 2.0 - 1.0;
            const auto snare = (beat % 2 == 1 ? 0.8 : 0.3) * snareEnvelope * noise;

            auto chord = 0.0;
            for (auto hz : chordHz)
                chord += std::sin (twoPi * hz * t) + 0.3 * std::sin (twoPi * 2.0 * hz * t);
            chord *= chordLevel (t) / 4.0;

            // A little width: the snare and the chord lean to opposite sides.
            const auto left = centre + 1.1 * snare + 0.9 * chord;
            const auto right = centre + 0.9 * snare + 1.1 * chord;

            channels[0][i] = (float) std::clamp (left, -1.0, 1.0);

            for (int ch = 1; ch < numChannels; ++ch)
                channels[ch][i] = (float) std::clamp (right, -1.0, 1.0);
        }
    }
}
