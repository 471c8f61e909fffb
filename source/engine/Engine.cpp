// The compression engine: its constants, preparation for a sample rate and the block routine that
// runs the opto compressor (whose per-frame work is in FrameLoops.h).
#include "../processor/ParameterTable.h"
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
    constexpr float halfKneeDb = kneeWidthDb * 0.5f;

    // Levels this much (relative) under the knee's lower end skip the logarithm. The margin, about
    // 0.0009 dB, is some thirty times the worst rounding of the decibel arithmetic (a few 1e-5 dB),
    // so the shortcut never decides differently from the logarithm it saves.
    constexpr double kneeShortcutMargin = 1.0e-4;
    constexpr float kneeShortcutMarginDb = 0.0009f;  // the same margin in decibels, for a gliding threshold

    // The wet gain never exceeds 10^(24/20) (full makeup, no reduction), so below this wet weight
    // w x (gain - 1) stays under half a step of 1.0f and the applied gain is exactly 1 whatever the
    // gain computer says. A control gliding to 0 stalls just above it (around 1e-35), not at 0.
    constexpr float dryWetWeight = 1.0e-9f;
    static_assert (ParameterTable::makeup.maximum <= 24.0f, "dryWetWeight holds for at most 24 dB of makeup");

    /** Clamps to a knob's range; a NaN (which no comparison lets through) gives the lower bound. */
    inline float clampControl (float value, const ParameterTable::Knob& knob) noexcept
    {
        const auto lo = knob.minimum;
        const auto hi = knob.maximum;
        return value > lo ? (value < hi ? value : hi) : lo;
    }

    inline double onePoleCoefficient (double timeConstantSamples) noexcept
    {
        return std::exp (-1.0 / timeConstantSamples);
    }
}

// The frame loops of a block. They read the constants above and, living in this file, are
// compiled under its floating-point rules.
#include "FrameLoops.h"

namespace
{
    /** The controls' targets from the parameters, each clamped to its range; the engage target is
        0 when bypassed. The bypass parameter is read only when the host does not force it.
    */
    Controls targetsOf (const Tarsel& p, bool forceBypass) noexcept
    {
        const auto bypassed = forceBypass || p.bypassParam->load() > 0.5f;

        return { clampControl (p.thresholdParam->load(), ParameterTable::threshold),
                 clampControl (p.ratioParam->load(), ParameterTable::ratio),
                 clampControl (p.attackParam->load(), ParameterTable::attack),
                 clampControl (p.releaseParam->load(), ParameterTable::release),
                 clampControl (p.makeupParam->load(), ParameterTable::makeup),
                 clampControl (p.mixParam->load(), ParameterTable::mix),
                 bypassed ? 0.0f : 1.0f };
    }

    void setSmoothedControls (Tarsel& p, const Controls& c) noexcept
    {
        p.smoothedThresholdDb = c.thresholdDb;
        p.smoothedRatio = c.ratio;
        p.smoothedAttackMs = c.attackMs;
        p.smoothedReleaseMs = c.releaseMs;
        p.smoothedMakeupDb = c.makeupDb;
        p.smoothedMix = c.mix;
        p.smoothedEngage = c.engage;
    }
}

//==============================================================================
float Tarsel::recoveryCoefficientFor (double sampleRateHz) noexcept
{
    return (float) onePoleCoefficient (sampleRateHz * recoveryTimeSeconds);
}

void Tarsel::prepareToPlay (double sampleRate, int)
{
    // A rate of 0, a negative rate or NaN all fail the comparison and fall to the floor.
    engineSampleRate = sampleRate > minimumSampleRateHz ? sampleRate : minimumSampleRateHz;

    detectorEnvelope = 0.0f;
    recoveryEnvelope = 0.0f;
    gainReductionDb = 0.0f;

    // The controls start where their parameters are, not where the last run left them, and the
    // first block takes whatever the host sets before it.
    setSmoothedControls (*this, targetsOf (*this, false));
    controlsJumpToTargets = true;

    smoothingCoefficient = (float) (1.0 - onePoleCoefficient (smoothingTimeSeconds * engineSampleRate));
    recoveryCoefficient = recoveryCoefficientFor (engineSampleRate);
    attackCoefficient = {};
    releaseCoefficient = {};
    settledConstants = {};

    setLatencySamples (0);
}

//==============================================================================
void Tarsel::compressBlock (juce::AudioBuffer<float>& buffer, bool forceBypass) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    const auto numChannels = buffer.getNumChannels();

    if (numChannels <= 0)
        return;

    const auto targets = targetsOf (*this, forceBypass);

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

    if (controlsJumpToTargets)
    {
        setSmoothedControls (*this, targets);
        controlsJumpToTargets = false;
    }

    BlockRun run {
        { smoothedThresholdDb, smoothedRatio, smoothedAttackMs, smoothedReleaseMs, smoothedMakeupDb, smoothedMix, smoothedEngage },
        targets,
        smoothingCoefficient,
        engineSampleRate,
        recoveryCoefficient,
        1.0f - recoveryCoefficient,
        { detectorEnvelope, recoveryEnvelope },
        gainReductionDb,
        attackCoefficient,
        releaseCoefficient,
        settledConstants
    };

    if (right != nullptr)
        run.process<true> (left, right, numSamples);
    else
        run.process<false> (left, left, numSamples);

    setSmoothedControls (*this, run.controls);
    detectorEnvelope = run.envelopes.detector;
    recoveryEnvelope = run.envelopes.recovery;
    gainReductionDb = run.gainReductionDb;

    meterGainReductionDb.store (gainReductionDb);
    meterInputPeak.store (run.peaks.input);
    meterOutputPeak.store (run.peaks.output);
}
