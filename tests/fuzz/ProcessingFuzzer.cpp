// Fuzz target: arbitrary bytes read as a script of what a host does to one processor (the format is
// in HostScript.h): prepares at any rate, layout changes, blocks of any length with hostile samples,
// parameter values of any float, bypass, state loads, resets. Everything goes through the calls a
// host makes. After every block it checks what must always hold:
//
// - every output sample is finite; a frame with a sample that is not finite comes out silent;
// - every other output sample is its input sample times a factor from 0 to the largest gain the
//   settings allow (below), so the output never exceeds the input's peak times that gain;
// - once the bypass, or a mix of 0, has been in force for half a second, or from the first block
//   after a prepare, the output is the input;
// - the meters are finite: the input peak is the block's largest finite input, the output peak
//   its largest output, the gain reduction 0 or more; the engine's envelopes and smoothed
//   controls stay finite and inside their ranges;
// - after a parameter change or a state load every parameter holds a value inside its range, and
//   a saved state restores unchanged; a refused layout leaves the layout as it was.
//
// AddressSanitizer watches every block's channels, each its own allocation of exactly the block's
// length, so a write past either end of any of them is a crash.
//
// The bound. The engine applies one gain per frame, w (g - 1) + 1, with w = mix x engage between 0
// and 1 and g = 10^((makeup - reduction) / 20). The soft knee's reduction is 0 or more everywhere
// (its slope 1 - 1/ratio is at least 0 for ratios from 1), so g is at most 10^(makeup / 20); the
// dry/wet mix and the bypass crossfade are both the weight w, which blends g with the dry gain 1,
// so the applied gain lies between g and 1 and is never negative. The largest gain the settings
// allow is therefore max(1, 10^(M / 20)), where M is the largest makeup the smoothed control can
// hold: since the first block after the last prepare, where every control starts at its target,
// the largest makeup a block read, never above the +24 dB the control is clamped to. The check is
// per sample, which is stronger than against the block's peak, and it also rules out an inverted
// polarity. Its slack, 1e-5 relative, covers the handful of single-precision roundings between
// the setting and the sample (each under 6e-8) and lies far below any gain a fault would add
// (1e-5 is 0.0001 dB).
#include "FuzzSupport.h"
#include "HostScript.h"

#include <processor/ParameterIds.h>
#include <processor/Tarsel.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace
{
    /** A normalised value as the harness hands it to a parameter. The framework's debug build
        asserts on one outside 0 to 1 (NaN too): a host may still send one, and the plug-in
        survives it by design, which the release build's replay and the fuzzing check. In a debug
        build, whose replay is there for the framework's other checks, the value keeps to the range.
    */
    float asTheHostSends (float normalised)
    {
#if JUCE_DEBUG
        return std::isnan (normalised) ? 0.0f : juce::jlimit (0.0f, 1.0f, normalised);
#else
        return normalised;
#endif
    }

    using FuzzSupport::require;
    using HostScript::Op;

    constexpr float lowestMakeupDb = -12.0f;
    constexpr float largestMakeupDb = 24.0f;
    constexpr double gainSlack = 1.0e-5;

    // Half a second is 25 time constants of the controls' 20 ms glide: a weight gliding to 0 is
    // then below e^-25 (1.4e-11, with the roundings of the glide a few percent more), far under the
    // 1e-9 below which w (g - 1) + 1 rounds to exactly 1 even at +24 dB.
    constexpr double drySettleSeconds = 0.5;

    // The processor floors its working rate here.
    constexpr double lowestEngineRateHz = 8000.0;

    // Scripts stop after this many frames in all, so that one input takes well under a second.
    constexpr std::int64_t maxFramesPerScript = 1 << 19;

    /** A parameter's range, as the host's list declares it. */
    struct Range
    {
        const char* id;
        float lowest, highest;
    };

    // clang-format off
    constexpr Range ranges[] = {
        { ParameterIds::threshold, -48.0f,    0.0f },
        { ParameterIds::ratio,       1.0f,   12.0f },
        { ParameterIds::attack,      1.0f,  100.0f },
        { ParameterIds::release,    50.0f, 2000.0f },
        { ParameterIds::makeup,    -12.0f,   24.0f },
        { ParameterIds::mix,         0.0f,    1.0f },
        { ParameterIds::bypass,      0.0f,    1.0f },
    };
    // clang-format on

    bool inside (float value, float lowest, float highest) noexcept
    {
        return value >= lowest && value <= highest;  // NaN lies in no range
    }

    /** What the engine makes of a sample under flush-to-zero: a denormal counts as 0. */
    float flushed (float sample) noexcept
    {
        return std::fpclassify (sample) == FP_SUBNORMAL ? 0.0f : sample;
    }

    bool sameBits (float a, float b) noexcept
    {
        return std::memcmp (&a, &b, sizeof (a)) == 0;
    }

    /** How far a smoothed weight (engage or mix) has come towards 0: the frames it has glided
        there from any value up to 1, or as far as can be when it started at 0.
    */
    struct GlideToZero
    {
        std::int64_t frames = 0;

        /** At a block's start, with whether the block's target is 0. */
        void startBlock (bool targetIsZero) noexcept
        {
            if (! targetIsZero)
                frames = 0;
        }

        /** Where the weight starts at its target. */
        void startAtTarget (bool targetIsZero) noexcept
        {
            frames = targetIsZero ? std::numeric_limits<std::int32_t>::max() : 0;
        }
    };

    //==============================================================================
    /** One processor and what its host knows: the last prepare, the settings the engine has read. */
    class Host
    {
    public:
        void run (HostScript::Reader& reader)
        {
            while (! reader.atEnd())
            {
                switch (reader.op())
                {
                    case Op::prepare:
                    {
                        const auto rate = reader.sampleRate();
                        prepare (rate, (int) reader.unsignedOf (2));
                        break;
                    }
                    case Op::layout:
                        changeLayout (reader.u8() % 4);
                        break;
                    case Op::process:
                    {
                        const auto numFrames = (int) (reader.unsignedOf (2) % (HostScript::maxBlockFrames + 1));
                        const auto throughBypassedCall = (reader.u8() & 1) != 0;
                        const auto signal = HostScript::Signal::read (reader);

                        if (framesInScript + numFrames > maxFramesPerScript)
                            return;

                        framesInScript += numFrames;
                        process (numFrames, throughBypassedCall, signal);
                        break;
                    }
                    case Op::parameter:
                    {
                        auto& parameters = processor.getParameters();
                        auto* parameter = parameters[reader.u8() % parameters.size()];
                        parameter->setValueNotifyingHost (asTheHostSends (reader.value()));
                        checkParameters();
                        break;
                    }
                    case Op::bypass:
                    {
                        auto* bypass = processor.getBypassParameter();
                        bypass->setValueNotifyingHost (bypass->getValue() >= 0.5f ? 0.0f : 1.0f);
                        break;
                    }
                    case Op::state:
                        loadState (reader);
                        checkParameters();
                        break;
                    case Op::reset:
                        processor.reset();
                        break;
                    case Op::release:
                        processor.releaseResources();
                        needsPrepare = true;
                        break;
                }
            }
        }

    private:
        Tarsel processor;

        // The host's side: what it last prepared with, and whether it must prepare before a block.
        double hostRateHz = 48000.0;
        int announcedFrames = 512;
        bool needsPrepare = true;
        std::int64_t framesInScript = 0;

        // What the engine has been given since the last prepare.
        double engineRateHz = 48000.0;
        bool controlsStartAtTargets = true;
        float makeupCeilingDb = lowestMakeupDb;
        GlideToZero engageGlide, mixGlide;

        std::int64_t settleFrames() const noexcept
        {
            return (std::int64_t) std::ceil (drySettleSeconds * engineRateHz);
        }

        //==============================================================================
        void prepare (double rateHz, int maximumFrames)
        {
            // As the framework's plug-in clients do when a host activates the processor.
            processor.setRateAndBufferSizeDetails (rateHz, maximumFrames);
            processor.prepareToPlay (rateHz, maximumFrames);

            hostRateHz = rateHz;
            announcedFrames = maximumFrames;
            needsPrepare = false;

            engineRateHz = rateHz > lowestEngineRateHz ? rateHz : lowestEngineRateHz;
            controlsStartAtTargets = true;
        }

        void changeLayout (int choice)
        {
            const juce::AudioChannelSet sides[][2] = {
                { juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono() },
                { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo() },
                { juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo() },
                { juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::create5point1() },
            };

            juce::AudioProcessor::BusesLayout requested;
            requested.inputBuses.add (sides[choice][0]);
            requested.outputBuses.add (sides[choice][1]);

            // A host changes the layout while the processor is inactive, and activates it again.
            const auto before = processor.getBusesLayout();
            processor.releaseResources();
            const auto applied = processor.setBusesLayout (requested);
            needsPrepare = true;

            require (applied == (choice < 2), "mono and stereo are accepted, nothing else");
            require (processor.getBusesLayout() == (applied ? requested : before), "a refused layout leaves the layout as it was");
        }

        //==============================================================================
        void process (int numFrames, bool throughBypassedCall, const HostScript::Signal& signal)
        {
            if (needsPrepare)
                prepare (hostRateHz, announcedFrames);

            const auto numChannels = std::max (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());

            std::vector<std::unique_ptr<float[]>> channels;
            std::vector<float*> pointers;
            std::vector<std::vector<float>> input;

            for (int ch = 0; ch < numChannels; ++ch)
            {
                channels.emplace_back (new float[(size_t) numFrames]);
                pointers.push_back (channels.back().get());
                input.emplace_back ((size_t) numFrames);
                signal.write (input.back().data(), numFrames, ch);
                std::copy (input.back().begin(), input.back().end(), channels.back().get());
            }

            // The settings the engine reads at the block's start.
            const auto makeupDb = processor.apvts.getRawParameterValue (ParameterIds::makeup)->load();
            const auto mix = processor.apvts.getRawParameterValue (ParameterIds::mix)->load();
            const auto bypassed = throughBypassedCall || processor.apvts.getRawParameterValue (ParameterIds::bypass)->load() > 0.5f;

            const auto mixIsZero = ! (mix > 0.0f);  // what is not above 0, NaN too, is a mix of 0

            // The first block with frames after a prepare starts every control at its target.
            if (controlsStartAtTargets && numFrames > 0)
            {
                controlsStartAtTargets = false;
                makeupCeilingDb = lowestMakeupDb;
                engageGlide.startAtTarget (bypassed);
                mixGlide.startAtTarget (mixIsZero);
            }

            if (makeupDb > makeupCeilingDb)
                makeupCeilingDb = makeupDb;

            engageGlide.startBlock (bypassed);
            mixGlide.startBlock (mixIsZero);

            juce::AudioBuffer<float> buffer (pointers.data(), numChannels, numFrames);
            juce::MidiBuffer midi;

            if (throughBypassedCall)
                processor.processBlockBypassed (buffer, midi);
            else
                processor.processBlock (buffer, midi);

            checkBlock (input, pointers, numFrames, bypassed, mixIsZero);
            checkEngine();
        }

        FUZZ_UNTRACED void checkBlock (const std::vector<std::vector<float>>& input, const std::vector<float*>& output, int numFrames,
                                       bool engageToZero, bool mixToZero)
        {
            const auto largestGain = std::max (1.0, std::pow (10.0, std::min (makeupCeilingDb, largestMakeupDb) / 20.0));
            const auto bound = largestGain * (1.0 + gainSlack);
            const auto numChannels = input.size();
            auto inputPeak = 0.0f;
            auto outputPeak = 0.0f;

            for (int i = 0; i < numFrames; ++i)
            {
                // The frame's smoothing step is the (frames + i + 1)th towards the target.
                const auto dry = (engageToZero && engageGlide.frames + i + 1 >= settleFrames())
                              || (mixToZero && mixGlide.frames + i + 1 >= settleFrames());
                auto frameIsFinite = true;

                for (size_t ch = 0; ch < numChannels; ++ch)
                    frameIsFinite = frameIsFinite && std::isfinite (input[ch][(size_t) i]);

                for (size_t ch = 0; ch < numChannels; ++ch)
                {
                    const auto in = flushed (input[ch][(size_t) i]);
                    const auto out = output[ch][i];

                    require (std::isfinite (out), "every output sample is finite");

                    if (! frameIsFinite)
                    {
                        require (out == 0.0f, "a frame with a sample that is not finite comes out silent");
                        continue;
                    }

                    if (dry)
                        require (out == in, "with the bypass or a mix of 0 in force the output is the input");

                    const auto gain = in == 0.0f ? (out == 0.0f ? 0.0 : std::numeric_limits<double>::infinity()) : (double) out / (double) in;
                    require (gain >= 0.0 && gain <= bound, "the output is the input times a gain from 0 to the largest the settings allow");

                    inputPeak = std::max (inputPeak, std::abs (in));
                    outputPeak = std::max (outputPeak, std::abs (out));
                }
            }

            if (engageToZero)
                engageGlide.frames += numFrames;

            if (mixToZero)
                mixGlide.frames += numFrames;

            const auto publishedReduction = processor.meterGainReductionDb.load();
            const auto publishedInput = processor.meterInputPeak.load();
            const auto publishedOutput = processor.meterOutputPeak.load();

            require (std::isfinite (publishedReduction) && publishedReduction >= 0.0f, "the gain reduction meter is finite, 0 or more");
            require (sameBits (publishedReduction, processor.gainReductionDb), "the meter shows the last frame's gain reduction");
            require (std::isfinite (publishedInput) && std::abs (publishedInput - inputPeak) <= std::numeric_limits<float>::min(),
                     "the input meter shows the block's largest finite input (denormals aside)");
            require (publishedOutput == outputPeak, "the output meter shows the block's largest output");
        }

        /** The engine's own promises: envelopes finite and never negative, controls in range. */
        void checkEngine()
        {
            const auto& p = processor;

            for (const auto level : { p.detectorEnvelope, p.recoveryEnvelope, p.gainReductionDb })
                require (std::isfinite (level) && level >= 0.0f, "the envelopes and the reduction are finite, 0 or more");

            const float smoothed[] = { p.smoothedThresholdDb, p.smoothedRatio, p.smoothedAttackMs, p.smoothedReleaseMs, p.smoothedMakeupDb, p.smoothedMix, p.smoothedEngage };

            for (size_t i = 0; i < std::size (smoothed); ++i)
                require (inside (smoothed[i], ranges[i].lowest, ranges[i].highest), "every smoothed control stays inside its range");
        }

        //==============================================================================
        void loadState (HostScript::Reader& reader)
        {
            switch (reader.u8() % 3)
            {
                case 0:
                {
                    // A state of ours, naming some parameters, with any values.
                    const auto mask = reader.u8();
                    const auto normalised = (mask & 0x80) != 0;
                    juce::XmlElement xml ("TarselState");

                    for (size_t i = 0; i < std::size (ranges); ++i)
                    {
                        if ((mask & (1 << i)) == 0)
                            continue;

                        auto value = reader.value();

                        if (normalised)
                            value = processor.apvts.getParameter (ranges[i].id)->convertFrom0to1 (asTheHostSends (std::isnan (value) ? 0.0f : value));

                        // Written as C writes floats ("nan", "-inf" and "1e+30" too): the
                        // framework's own number text would convert a NaN to an int.
                        char text[32];
                        std::snprintf (text, sizeof (text), "%.9g", (double) value);

                        auto* child = xml.createNewChildElement ("PARAM");
                        child->setAttribute ("id", ranges[i].id);
                        child->setAttribute ("value", juce::String (text));
                    }

                    juce::MemoryBlock blob;
                    juce::AudioProcessor::copyXmlToBinary (xml, blob);
                    processor.setStateInformation (blob.getData(), (int) blob.getSize());
                    break;
                }
                case 1:
                {
                    const auto [bytes, size] = reader.bytes (reader.u8());
                    processor.setStateInformation (bytes, (int) size);
                    break;
                }
                default:
                {
                    // A host saving its project and opening it again, in the middle of playback.
                    float before[std::size (ranges)];

                    for (size_t i = 0; i < std::size (ranges); ++i)
                        before[i] = processor.apvts.getRawParameterValue (ranges[i].id)->load();

                    juce::MemoryBlock saved;
                    processor.getStateInformation (saved);
                    processor.setStateInformation (saved.getData(), (int) saved.getSize());

                    for (size_t i = 0; i < std::size (ranges); ++i)
                        require (sameBits (processor.apvts.getRawParameterValue (ranges[i].id)->load(), before[i]), "a saved state restores unchanged");

                    break;
                }
            }
        }

        void checkParameters()
        {
            for (const auto& range : ranges)
                require (inside (processor.apvts.getRawParameterValue (range.id)->load(), range.lowest, range.highest),
                         "every parameter holds a value inside its range");
        }
    };
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    FuzzSupport::startJuce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    HostScript::Reader reader (data, size);
    Host host;
    host.run (reader);
    return 0;
}
