// The processor as the framework sees it: identity, buses, programs, MIDI, parameters.
#include "../ProcessorRig.h"

#include <processor/ParameterIds.h>

#include <gtest/gtest.h>

#include <limits>

namespace
{
    /** Whether this build has the framework's assertions on, which fire on a host's normalised
        value outside 0 to 1: a precondition of the framework's own checks, not of the plug-in's.
    */
#if JUCE_DEBUG
    constexpr bool frameworkAssertsOnValuesOutsideTheRange = true;
#else
    constexpr bool frameworkAssertsOnValuesOutsideTheRange = false;
#endif
}

namespace
{
    using Set = juce::AudioChannelSet;

    juce::AudioProcessor::BusesLayout layoutOf (const Set& in, const Set& out)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (in);
        layout.outputBuses.add (out);
        return layout;
    }
}

//==============================================================================
TEST (Shell, IdentityAndHostFacingAnswers)
{
    Tarsel processor;

    EXPECT_EQ (processor.getName(), "Vorn Tarsel Opto");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_TRUE (processor.hasEditor());

    ASSERT_EQ (processor.getBusCount (true), 1);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getMainBusNumInputChannels(), 2);
    EXPECT_EQ (processor.getMainBusNumOutputChannels(), 2);
}

TEST (Shell, OneProgramCalledDefault)
{
    Tarsel processor;

    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);

    processor.setCurrentProgram (3);
    processor.changeProgramName (0, "Renamed");

    EXPECT_EQ (processor.getCurrentProgram(), 0);
    for (const auto index : { -1, 0, 1, 99 })
        EXPECT_EQ (processor.getProgramName (index), "Default");
}

TEST (Shell, AcceptsOnlyMatchingMonoOrStereo)
{
    struct Case
    {
        Set in, out;
        bool accepted;
    };
    const Case cases[] = {
        // clang-format off
        { Set::mono(),      Set::mono(),      true },
        { Set::stereo(),    Set::stereo(),    true },
        { Set::mono(),      Set::stereo(),    false },
        { Set::stereo(),    Set::mono(),      false },
        { Set::disabled(),  Set::stereo(),    false },
        { Set::stereo(),    Set::disabled(),  false },
        { Set::disabled(),  Set::disabled(),  false },
        // clang-format on
        { Set::create5point1(), Set::create5point1(), false },
        { Set::createLCR(), Set::createLCR(), false },
    };

    Tarsel processor;

    for (const auto& c : cases)
        EXPECT_EQ (processor.checkBusesLayoutSupported (layoutOf (c.in, c.out)), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
}

TEST (Shell, MidiPassesThroughBothCallbacksUntouched)
{
    ProcessorRig rig;
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 3);
    midi.addEvent (juce::MidiMessage::controllerEvent (2, 7, 64), 17);
    const auto before = midi;

    juce::AudioBuffer<float> buffer (2, 32);
    buffer.clear();
    rig.processor.processBlock (buffer, midi);
    rig.processor.processBlockBypassed (buffer, midi);

    ASSERT_EQ (midi.getNumEvents(), before.getNumEvents());
    for (auto a = midi.begin(), b = before.begin(); a != midi.end(); ++a, ++b)
    {
        EXPECT_EQ ((*a).samplePosition, (*b).samplePosition);
        EXPECT_EQ ((*a).getMessage().getDescription(), (*b).getMessage().getDescription());
    }
}

TEST (Shell, BypassParameterIsTheHostBypass)
{
    Tarsel processor;
    EXPECT_EQ (processor.getBypassParameter(), processor.apvts.getParameter (ParameterIds::bypass));

    processor.prepareToPlay (44100.0, 256);
    auto* bypass = processor.getBypassParameter();
    ASSERT_EQ (bypass, processor.apvts.getParameter (ParameterIds::bypass));

    bypass->setValueNotifyingHost (1.0f);
    EXPECT_EQ (processor.bypassParam->load(), 1.0f);
}

//==============================================================================
struct ParameterRow
{
    const char* id;
    const char* name;
    float min, max, defaultValue, skew;
    const char* defaultText;
    float valueAtHalf;
};

TEST (Parameters, SevenParametersAsTheHostListsThem)
{
    const ParameterRow rows[] = {
        // clang-format off
        { "threshold", "Threshold (dB)", -48.0f,    0.0f, -18.0f, 1.0f, "-18.00", -24.0f },
        { "ratio",     "Ratio",            1.0f,   12.0f,   4.0f, 1.0f, "4.00",    6.5f },
        { "attack",    "Attack (ms)",      1.0f,  100.0f,  10.0f, 0.4f, "10.00",  18.5f },
        { "release",   "Release (ms)",    50.0f, 2000.0f, 250.0f, 0.4f, "250.00", 394.71f },
        { "makeup",    "Makeup (dB)",    -12.0f,   24.0f,   0.0f, 1.0f, "0.00",    6.0f },
        { "mix",       "Mix",              0.0f,    1.0f,   1.0f, 1.0f, "1.00",    0.5f },
        // clang-format on
    };

    ProcessorRig rig;
    const auto& parameters = rig.processor.getParameters();
    ASSERT_EQ (parameters.size(), 7);

    for (int index = 0; index < 6; ++index)
    {
        const auto& row = rows[index];
        SCOPED_TRACE (row.id);
        auto* parameter = dynamic_cast<juce::AudioParameterFloat*> (parameters[index]);
        ASSERT_NE (parameter, nullptr);

        EXPECT_EQ (parameter->paramID, row.id);
        EXPECT_EQ (parameter->getVersionHint(), 1);
        EXPECT_EQ (parameter->getName (64), row.name);
        EXPECT_EQ (parameter->getLabel(), "");
        EXPECT_TRUE (parameter->isAutomatable());
        EXPECT_FALSE (parameter->isMetaParameter());
        EXPECT_EQ (parameter->range.start, row.min);
        EXPECT_EQ (parameter->range.end, row.max);
        EXPECT_EQ (parameter->range.interval, 0.01f);
        EXPECT_EQ (parameter->range.skew, row.skew);
        EXPECT_FALSE (parameter->range.symmetricSkew);
        // JUCE 7, which the product ships on, sets each parameter once more from its state tree,
        // snapped to the grid: exactly the default. JUCE 8 takes a value within a few float steps
        // of its own for the same one and skips that, keeping the default's unsnapped round trip
        // through the skew (250.000015 for the release).
        if constexpr (JUCE_MAJOR_VERSION >= 8)
            EXPECT_FLOAT_EQ (rig.raw (row.id), row.defaultValue);
        else
            EXPECT_EQ (rig.raw (row.id), row.defaultValue);

        EXPECT_EQ (parameter->getCurrentValueAsText(), row.defaultText);

        // Normalised host values map through the skew and snap to the 0.01 grid.
        parameter->setValueNotifyingHost (0.5f);
        EXPECT_NEAR (rig.raw (row.id), row.valueAtHalf, 0.006f);
        const auto hundredths = (rig.raw (row.id) - row.min) * 100.0f;
        EXPECT_NEAR (hundredths, std::round (hundredths), 0.01f) << "on the 0.01 grid";

        // A host's value outside 0 to 1, or not a number (which passes every clamp), gives the
        // end it lies beyond or the bottom. The framework's debug build asserts on such a value,
        // which a host may still send: there it is left to the release build.
        if (! frameworkAssertsOnValuesOutsideTheRange)
        {
            parameter->setValueNotifyingHost (-0.5f);
            EXPECT_EQ (rig.raw (row.id), row.min);
            parameter->setValueNotifyingHost (1.5f);
            EXPECT_EQ (rig.raw (row.id), row.max);
            parameter->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
            EXPECT_EQ (rig.raw (row.id), row.min);
            EXPECT_EQ (parameters[index]->getValue(), 0.0f);
        }
    }

    auto* bypass = dynamic_cast<juce::AudioParameterBool*> (parameters[6]);
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass->paramID, "bypass");
    EXPECT_EQ (bypass->getName (64), "Bypass");
    EXPECT_EQ (bypass->getCurrentValueAsText(), "Off");
    EXPECT_EQ (rig.raw (ParameterIds::bypass), 0.0f);

    // Not a number switches it off, as the engine reads it, instead of lodging in its value.
    if (! frameworkAssertsOnValuesOutsideTheRange)
    {
        bypass->setValueNotifyingHost (1.0f);
        bypass->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
        EXPECT_EQ (rig.raw (ParameterIds::bypass), 0.0f);
        EXPECT_FALSE (bypass->get());
    }
}

TEST (Parameters, NormalisedDefaults)
{
    Tarsel processor;
    const float expected[] = { 0.625f, 0.2727f, 0.3832f, 0.4021f, 0.3333f, 1.0f, 0.0f };

    for (size_t i = 0; i < std::size (expected); ++i)
        EXPECT_NEAR (processor.getParameters()[(int) i]->getDefaultValue(), expected[i], 1.0e-3f) << ParameterIds::all[i];
}

TEST (Parameters, TypedValuesAreClampedToTheRange)
{
    ProcessorRig rig;
    auto* attack = rig.processor.apvts.getParameter (ParameterIds::attack);
    auto* release = rig.processor.apvts.getParameter (ParameterIds::release);

    attack->setValueNotifyingHost (attack->getValueForText ("0.5"));
    release->setValueNotifyingHost (release->getValueForText ("5000"));

    EXPECT_EQ (rig.raw (ParameterIds::attack), 1.0f);
    EXPECT_EQ (rig.raw (ParameterIds::release), 2000.0f);

    // Text that is not a number leaves the value where it is; "nan" is no exception.
    for (const auto* text : { "nan", "abc" })
    {
        release->setValueNotifyingHost (release->getValueForText (text));
        EXPECT_EQ (rig.raw (ParameterIds::release), 2000.0f) << text;
    }

    // An exponent too long for an int still means infinity or zero, not its low 32 bits; zeros
    // in front of an exponent's digits count for nothing.
    // clang-format off
    const struct { const char* id; const char* text; float expected; } exponents[] = {
        { ParameterIds::release,   "1e4294967297",              2000.0f },
        { ParameterIds::attack,    "1E+0000000000000004294967297", 100.0f },
        { ParameterIds::threshold, "-5e-4294967297",               0.0f },
        { ParameterIds::release,   "5E00000000000000000000002",  500.0f },
        { ParameterIds::makeup,    "1.5e1 dB",                    15.0f },
        // clang-format on
    };

    for (const auto& c : exponents)
    {
        auto* parameter = rig.processor.apvts.getParameter (c.id);
        parameter->setValueNotifyingHost (parameter->getValueForText (c.text));
        EXPECT_EQ (rig.raw (c.id), c.expected) << c.text;
    }
}

TEST (Parameters, IdsAreUniqueLowerCaseAscii)
{
    // The IDs the processor publishes to the host and its state, not the table they came from.
    Tarsel processor;
    juce::StringArray ids;

    for (auto* parameter : processor.getParameters())
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter);
        ASSERT_NE (withId, nullptr) << "a parameter without an ID";
        EXPECT_TRUE (withId->paramID.isNotEmpty());
        EXPECT_TRUE (withId->paramID.containsOnly ("abcdefghijklmnopqrstuvwxyz")) << withId->paramID;
        ids.addIfNotAlreadyThere (withId->paramID);
    }

    EXPECT_EQ (processor.getParameters().size(), 7);
    EXPECT_EQ (ids.size(), processor.getParameters().size()) << ids.joinIntoString (", ");
}
