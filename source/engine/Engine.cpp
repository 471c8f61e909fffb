// The compression engine: its constants, preparation for a sample rate and the block routine that
// runs the opto compressor (whose per-frame work is in FrameLoops.h).
#include "../processor/ParameterTable.h"
#include "../processor/Tarsel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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

    /** Clamps to a knob's range; a NaN (which no comparison lets through) gives the lower bound.
        Without branches: std::max (lo, value) is lo unless lo < value, and std::min (hi, v) is v
        only when v < hi, as the comparisons in value > lo ? (value < hi ? value : hi) : lo have it.
    */
    inline float clampControl (float value, const ParameterTable::Knob& knob) noexcept
    {
        return std::min (knob.maximum, std::max (knob.minimum, value));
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
    using RawControls = std::array<float, 7>;

    /** What a block reads of the parameters: the six knobs' raw values and the engage target, 0
        when bypassed. The bypass parameter is read only when the host does not force it.
    */
    RawControls rawControlsOf (const Tarsel& p, bool forceBypass) noexcept
    {
        const auto bypassed = forceBypass || p.bypassParam->load() > 0.5f;

        return { p.thresholdParam->load(), p.ratioParam->load(), p.attackParam->load(), p.releaseParam->load(),
                 p.makeupParam->load(), p.mixParam->load(), bypassed ? 0.0f : 1.0f };
    }

    /** The controls' targets, each clamped to its range. */
    Controls targetsOf (const RawControls& raw) noexcept
    {
        return { clampControl (raw[0], ParameterTable::threshold), clampControl (raw[1], ParameterTable::ratio),
                 clampControl (raw[2], ParameterTable::attack), clampControl (raw[3], ParameterTable::release),
                 clampControl (raw[4], ParameterTable::makeup), clampControl (raw[5], ParameterTable::mix),
                 raw[6] };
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
    setSmoothedControls (*this, targetsOf (rawControlsOf (*this, false)));
    controlsJumpToTargets = true;
    controlsAtRest = false;
    gridPhase = 0;

    smoothingCoefficient = (float) (1.0 - onePoleCoefficient (smoothingTimeSeconds * engineSampleRate));
    recoveryCoefficient = recoveryCoefficientFor (engineSampleRate);

    // What the steps (smoothed - target) x (1 - k) leave of a distance, in double precision for the
    // single-precision k.
    smoothingDecay[0] = 1.0;

    for (size_t j = 1; j < smoothingDecay.size(); ++j)
        smoothingDecay[j] = smoothingDecay[j - 1] * (1.0 - (double) smoothingCoefficient);

    chunkDecay[0] = smoothingDecay.back();

    for (size_t i = 1; i < chunkDecay.size(); ++i)
        chunkDecay[i] = chunkDecay[i - 1] * chunkDecay[i - 1];

    attackCoefficient = {};
    releaseCoefficient = {};
    restAt (attackGlide, smoothedAttackMs);
    restAt (releaseGlide, smoothedReleaseMs);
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

    const auto raw = rawControlsOf (*this, forceBypass);
    const auto targets = targetsOf (raw);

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
        restAt (attackGlide, smoothedAttackMs);
        restAt (releaseGlide, smoothedReleaseMs);
        controlsJumpToTargets = false;
    }

    // Controls that were at rest after the last block stay so while the parameters read the same.
    const auto unchanged = controlsAtRest && std::memcmp (raw.data(), lastRawControls.data(), sizeof (raw)) == 0;
    lastRawControls = raw;

    BlockRun run {
        { smoothedThresholdDb, smoothedRatio, smoothedAttackMs, smoothedReleaseMs, smoothedMakeupDb, smoothedMix, smoothedEngage },
        targets,
        smoothingCoefficient,
        { smoothingDecay.data(), chunkDecay.data(), smoothingCoefficient, (float) (engineSampleRate * 0.001), engineSampleRate },
        engineSampleRate,
        recoveryCoefficient,
        1.0f - recoveryCoefficient,
        { detectorEnvelope, recoveryEnvelope },
        gainReductionDb,
        attackCoefficient,
        releaseCoefficient,
        attackGlide,
        releaseGlide,
        gridPhase,
        settledConstants
    };

    if (right != nullptr)
        controlsAtRest = run.process<true> (left, right, numSamples, unchanged);
    else
        controlsAtRest = run.process<false> (left, left, numSamples, unchanged);

    setSmoothedControls (*this, run.controls);
    detectorEnvelope = run.envelopes.detector;
    recoveryEnvelope = run.envelopes.recovery;
    gainReductionDb = run.gainReductionDb;

    meterGainReductionDb.store (gainReductionDb);
    meterInputPeak.store (run.peaks.input);
    meterOutputPeak.store (run.peaks.output);
}
