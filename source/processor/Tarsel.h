// The processor the host drives: identity, buses, parameters, state and the compression engine.
#pragma once

#include "ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <limits>

class Tarsel final : public juce::AudioProcessor
{
public:
    //==============================================================================
    Tarsel();
    ~Tarsel() override = default;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    //==============================================================================
    const juce::String getName() const override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorParameter* getBypassParameter() const override;

    //==============================================================================
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    //==============================================================================
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** Restores a state by the host state's rules as an edit of the user's (a preset file the
        editor loads): each parameter it changes reaches the host inside a change gesture, as a
        factory preset's do, so that a host recording automation or undo by gesture records both
        alike. Message thread.
    */
    void restoreStateAsEdit (const void* data, int sizeInBytes);

    //==============================================================================
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    //==============================================================================
    /** Runs the compressor in place over one block; forceBypass fades to the dry input
        whatever the "bypass" parameter says. Audio thread only.
    */
    void compressBlock (juce::AudioBuffer<float>& buffer, bool forceBypass) noexcept;

    /** The recovery follower's one-pole coefficient at a sample rate. */
    static float recoveryCoefficientFor (double sampleRateHz) noexcept;

    juce::AudioProcessorValueTreeState apvts;

    // Engine state: written only by prepareToPlay and compressBlock, never while a block runs.
    double engineSampleRate = 48000.0;
    float detectorEnvelope = 0.0f;
    float recoveryEnvelope = 0.0f;
    float gainReductionDb = 0.0f;
    float smoothedEngage = 1.0f;
    float smoothedThresholdDb = ParameterTable::threshold.defaultValue;
    float smoothedRatio = ParameterTable::ratio.defaultValue;
    float smoothedAttackMs = ParameterTable::attack.defaultValue;
    float smoothedReleaseMs = ParameterTable::release.defaultValue;
    float smoothedMakeupDb = ParameterTable::makeup.defaultValue;
    float smoothedMix = ParameterTable::mix.defaultValue;
    float smoothingCoefficient = 0.0f;
    float recoveryCoefficient = recoveryCoefficientFor (engineSampleRate);  // of the 0.75 s follower, per prepare

    /** The chunks of frames a glide of attack or release is worked out in (TimeGlide). */
    static constexpr int glideChunkFrames = 128;

    /** (1 - k)^j for j = 0 ... glideChunkFrames, k the smoothing coefficient: what is left of a
        control's distance to its target after j steps; and the same for 1, 2 and 4 chunks. Per
        prepare.
    */
    std::array<double, glideChunkFrames + 1> smoothingDecay {};
    std::array<double, 3> chunkDecay {};

    /** An envelope coefficient exp(-1 / (time x rate)) in single precision with its complement,
        for the smoothed time it was computed from: kept from block to block, so that a time at
        rest costs nothing; a prepare forgets it, as the rate may change.
    */
    struct EnvelopeCoefficient
    {
        float timeMs = std::numeric_limits<float>::quiet_NaN();  // equal to no time: the first use computes
        float value = 0.0f;
        float complement = 0.0f;
    };

    /** The smoothed attack or release time while it glides, which sets only the detector's
        coefficients: far from its target in closed form, target + distance x (1 - k)^steps, on a
        grid of chunks counted from the prepare, so that where a host's blocks begin and end
        changes nothing; close to it frame by frame, as the other controls always are.
    */
    struct TimeGlide
    {
        enum class Mode
        {
            rest,        // a step leaves the time as it is
            stepwise,    // stepped frame by frame, its coefficient that of heldMs
            closedForm,  // the time at a step of the grid chunk from targetMs and distanceMs
        };

        // The target it last took; at rest or stepwise, the time whose exact coefficient it takes.
        Mode mode = Mode::rest;
        float targetMs = std::numeric_limits<float>::quiet_NaN();
        float heldMs = 0.0f;

        // Closed form: the time - target before the grid chunk's first step, and the chunk's step
        // it started at (or 0); the frames each of its coefficients holds for, and for a span of a
        // chunk or more its coefficient and how many more chunks' crossings it holds across.
        double distanceMs = 0.0;
        int firstStep = 0;
        int spanFrames = glideChunkFrames;
        int chunksLeft = 0;
        EnvelopeCoefficient held;
    };

    TimeGlide attackGlide, releaseGlide;
    int gridPhase = 0;  // frames into the grid's current chunk

    EnvelopeCoefficient attackCoefficient, releaseCoefficient;

    /** What frames at rest take from the settings alone, kept while the settings stay: the level
        under which the gain computer's reduction is surely 0, and the gain it then applies.
    */
    struct SettledConstants
    {
        float thresholdDb = std::numeric_limits<float>::quiet_NaN();
        float kneeShortcutLevel = 0.0f;
        float makeupDb = std::numeric_limits<float>::quiet_NaN();
        float wetWeight = std::numeric_limits<float>::quiet_NaN();
        float gainUnderKnee = 1.0f;
    };

    SettledConstants settledConstants;

    // The parameters as the last block read them (the six knobs' raw values and the engage
    // target), and whether every control was at rest after it: a block that reads the same starts
    // at rest, without a smoothing step to find it out.
    std::array<float, 7> lastRawControls {};
    bool controlsAtRest = false;

    // Set by prepare, cleared by the first block with frames: until then the controls take their
    // parameters' values at once, so whether a host applies a session's settings just before or
    // just after preparing, the first sample already sounds as set.
    bool controlsJumpToTargets = false;

    // Written by the audio thread once per block, read one at a time by the editor's timer.
    std::atomic<float> meterGainReductionDb { 0.0f };
    std::atomic<float> meterInputPeak { 0.0f };
    std::atomic<float> meterOutputPeak { 0.0f };

    // Cached once in the constructor so the audio thread never looks a parameter up by name.
    std::atomic<float>* thresholdParam = nullptr;
    std::atomic<float>* ratioParam = nullptr;
    std::atomic<float>* attackParam = nullptr;
    std::atomic<float>* releaseParam = nullptr;
    std::atomic<float>* makeupParam = nullptr;
    std::atomic<float>* mixParam = nullptr;
    std::atomic<float>* bypassParam = nullptr;

private:
    /** The tree a state blob restores, or an invalid tree for one that is not taken. */
    juce::ValueTree stateToRestore (const void* data, int sizeInBytes);

    // The host's bypass switch: JUCE's VST3 client asks for it on the audio thread every block.
    juce::AudioProcessorParameter* bypassParameter = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Tarsel)
};
