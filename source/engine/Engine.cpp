// The compression engine: preparation for a sample rate and the per-frame opto compressor.
#include "../processor/Tarsel.h"

#include <cmath>

namespace
{
    constexpr double minimumSampleRateHz = 8000.0;
    constexpr double smoothingTimeSeconds = 0.02;
    constexpr double recoveryTimeSeconds = 0.75;
    constexpr float recoveryWeight = 0.55f;
    constexpr float levelFloor = 1.0e-12f;     // -240 dB, keeps the logarithm finite
    constexpr float envelopeFlush = 1.0e-20f;  // below this an envelope is silence
    constexpr float kneeWidthDb = 6.0f;

    /** Clamps to [lo, hi]; a NaN (which no comparison lets through) gives the lower bound. */
    inline float clampControl (float value, float lo, float hi) noexcept
    {
        return value > lo ? (value < hi ? value : hi) : lo;
    }

    inline float smoothTowards (float smoothed, float target, float k) noexcept
    {
        return (target - smoothed) * k + smoothed;
    }

    inline double onePoleCoefficient (double timeConstantSamples) noexcept
    {
        return std::exp (-1.0 / timeConstantSamples);
    }
}

//==============================================================================
void Tarsel::prepareToPlay (double sampleRate, int)
{
    // A rate of 0, a negative rate or NaN all fail the comparison and fall to the floor.
    engineSampleRate = sampleRate > minimumSampleRateHz ? sampleRate : minimumSampleRateHz;

    detectorEnvelope = 0.0f;
    recoveryEnvelope = 0.0f;
    gainReductionDb = 0.0f;
    smoothedEngage = 1.0f;

    // The controls restart from the parameter defaults and glide to the current values.
    smoothedThresholdDb = -18.0f;
    smoothedRatio = 4.0f;
    smoothedAttackMs = 10.0f;
    smoothedReleaseMs = 250.0f;
    smoothedMakeupDb = 0.0f;
    smoothedMix = 1.0f;

    smoothingCoefficient = (float) (1.0 - onePoleCoefficient (smoothingTimeSeconds * engineSampleRate));

    setLatencySamples (0);
}

//==============================================================================
void Tarsel::compressBlock (juce::AudioBuffer<float>& buffer, bool forceBypass) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    const auto numChannels = buffer.getNumChannels();

    if (numChannels <= 0)
        return;

    const auto thresholdTargetDb = clampControl (thresholdParam->load(), -48.0f, 0.0f);
    const auto ratioTarget       = clampControl (ratioParam->load(), 1.0f, 12.0f);
    const auto attackTargetMs    = clampControl (attackParam->load(), 1.0f, 100.0f);
    const auto releaseTargetMs   = clampControl (releaseParam->load(), 50.0f, 2000.0f);
    const auto makeupTargetDb    = clampControl (makeupParam->load(), -12.0f, 24.0f);
    const auto mixTarget         = clampControl (mixParam->load(), 0.0f, 1.0f);
    const auto bypassed          = forceBypass || bypassParam->load() > 0.5f;

    auto* left = buffer.getWritePointer (0);
    auto* right = numChannels > 1 ? buffer.getWritePointer (1) : nullptr;
    const auto numSamples = buffer.getNumSamples();

    if (numSamples <= 0)
    {
        meterGainReductionDb.store (gainReductionDb);
        meterInputPeak.store (0.0f);
        meterOutputPeak.store (0.0f);
        return;
    }

    const auto engageTarget = bypassed ? 0.0f : 1.0f;
    const auto k = smoothingCoefficient;
    const auto fs = engineSampleRate;
    const auto recoveryCoefficient = (float) onePoleCoefficient (fs * recoveryTimeSeconds);

    auto inputPeak = 0.0f;
    auto outputPeak = 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto l = left[i];
        const auto r = right != nullptr ? right[i] : l;
        const auto magnitude = std::max (std::abs (l), std::abs (r));

        inputPeak = std::max (inputPeak, magnitude);

        smoothedThresholdDb = smoothTowards (smoothedThresholdDb, thresholdTargetDb, k);
        smoothedRatio       = smoothTowards (smoothedRatio, ratioTarget, k);
        smoothedAttackMs    = smoothTowards (smoothedAttackMs, attackTargetMs, k);
        smoothedReleaseMs   = smoothTowards (smoothedReleaseMs, releaseTargetMs, k);
        smoothedMakeupDb    = smoothTowards (smoothedMakeupDb, makeupTargetDb, k);
        smoothedMix         = smoothTowards (smoothedMix, mixTarget, k);
        smoothedEngage      = smoothTowards (smoothedEngage, engageTarget, k);

        // A non-finite sample on either side silences the frame and restarts the detector from
        // rest. Both samples are checked: the larger-of-two would let a NaN beside a number slip.
        if (! (std::isfinite (l) && std::isfinite (r)))
        {
            left[i] = 0.0f;

            if (right != nullptr)
                right[i] = 0.0f;

            detectorEnvelope = 0.0f;
            recoveryEnvelope = 0.0f;
            gainReductionDb = 0.0f;
            continue;
        }

        const auto attackCoefficient  = onePoleCoefficient ((double) smoothedAttackMs * fs * 0.001);
        const auto releaseCoefficient = onePoleCoefficient ((double) smoothedReleaseMs * fs * 0.001);
        const auto c = (float) (magnitude > detectorEnvelope ? attackCoefficient : releaseCoefficient);

        detectorEnvelope = detectorEnvelope * c + (1.0f - c) * magnitude;
        recoveryEnvelope = recoveryEnvelope * recoveryCoefficient + (1.0f - recoveryCoefficient) * detectorEnvelope;

        auto level = std::max (recoveryWeight * recoveryEnvelope, detectorEnvelope);

        if (! (level > levelFloor))
            level = levelFloor;

        const auto overDb = 20.0f * std::log10 (level) - smoothedThresholdDb;
        const auto slope = 1.0f - 1.0f / smoothedRatio;
        constexpr auto halfKneeDb = kneeWidthDb * 0.5f;

        if (overDb <= -halfKneeDb)
            gainReductionDb = 0.0f;
        else if (overDb >= halfKneeDb)
            gainReductionDb = slope * overDb;
        else
            gainReductionDb = slope * (overDb + halfKneeDb) * (overDb + halfKneeDb) / (2.0f * kneeWidthDb);

        const auto wetGain = std::pow (10.0f, (smoothedMakeupDb - gainReductionDb) / 20.0f);
        const auto wetWeight = smoothedMix * smoothedEngage;
        const auto gain = wetWeight * (wetGain - 1.0f) + 1.0f;

        const auto outLeft = l * gain;
        left[i] = outLeft;
        auto outMagnitude = std::abs (outLeft);

        if (right != nullptr)
        {
            const auto outRight = r * gain;
            right[i] = outRight;
            outMagnitude = std::max (outMagnitude, std::abs (outRight));
        }

        if (detectorEnvelope < envelopeFlush)
            detectorEnvelope = 0.0f;

        if (recoveryEnvelope < envelopeFlush)
            recoveryEnvelope = 0.0f;

        outputPeak = std::max (outputPeak, outMagnitude);
    }

    meterGainReductionDb.store (gainReductionDb);
    meterInputPeak.store (inputPeak);
    meterOutputPeak.store (outputPeak);
}
