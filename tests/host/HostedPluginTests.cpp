// The built bundle as a host sees it, loaded through JUCE's VST3 hosting with no display.
#include "BuiltBundle.h"

#include <processor/ParameterIds.h>
#include <processor/TypedTextCases.h>

#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <gtest/gtest.h>

namespace
{
    // The fixture loads the plug-in with these two values, and runSteady uses them to turn seconds
    // into blocks, so a test that prepares at another rate would run for a different time.
    constexpr double sampleRateHz = 48000.0;
    constexpr int blockSize = 512;

    // One input bus and one output bus, whose channel sets may differ so that mismatched pairs can
    // be tried as well.
    juce::AudioProcessor::BusesLayout layoutOf (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (in);
        layout.outputBuses.add (out);
        return layout;
    }

    /** Runs a constant level through the hosted plug-in and returns the last output sample. */
    float runSteady (juce::AudioPluginInstance& plugin, float level, double seconds, int numChannels = 2)
    {
        juce::AudioBuffer<float> block (numChannels, blockSize);
        juce::MidiBuffer midi;
        // Rounds down to whole blocks: 2 s is 187.5 blocks, so 187 run. The duration must cover at
        // least one block, about 10.7 ms, because the buffer is not filled before the loop.
        const auto blocks = (int) (seconds * sampleRateHz / blockSize);

        for (int b = 0; b < blocks; ++b)
        {
            // The previous pass left the plug-in's output in this buffer, so the input level is
            // written afresh each time.
            for (int ch = 0; ch < numChannels; ++ch)
                juce::FloatVectorOperations::fill (block.getWritePointer (ch), level, blockSize);

            plugin.processBlock (block, midi);
        }

        // Only the first channel is looked at, at the very end of the run, when the gain has had
        // the longest time to settle.
        return block.getSample (0, blockSize - 1);
    }

    /** Hands the host's queued parameter edits to the plug-in now rather than on the host's next
        timer tick: saving the state delivers them first.
    */
    void deliverQueuedEdits (juce::AudioPluginInstance& plugin)
    {
        juce::MemoryBlock unused;
        plugin.getStateInformation (unused);
    }
}

// GoogleTest builds a new fixture for each test, so each one starts with a freshly loaded plug-in
// and no settings carry over from another test.
class HostedPlugin : public ::testing::Test
{
protected:
    void SetUp() override
    {
        plugin = loadBuiltBundle (sampleRateHz, blockSize);
        // A fatal failure here keeps the test body from running, which is why the tests use the
        // plug-in without checking it for null.
        ASSERT_NE (plugin, nullptr);
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
};

TEST_F (HostedPlugin, Identity)
{
    const auto d = plugin->getPluginDescription();

    EXPECT_EQ (d.name, "Vorn Tarsel Opto");
    EXPECT_EQ (d.manufacturerName, "Vorn Audio");
    EXPECT_EQ (d.version, "0.4.0");
    EXPECT_EQ (d.category, "Fx");
    EXPECT_EQ (d.pluginFormatName, "VST3");
    EXPECT_FALSE (d.isInstrument);
    EXPECT_EQ (d.numInputChannels, 2);
    EXPECT_EQ (d.numOutputChannels, 2);
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_TRUE (plugin->hasEditor());
    EXPECT_EQ (plugin->getTailLengthSeconds(), 0.0);
    // The bundle, or the module's binary inside it, as JUCE 8's hosting on Linux names it.
    const juce::File reported (d.fileOrIdentifier), bundle (TARSEL_BUNDLE);
    EXPECT_TRUE (reported == bundle || reported.isAChildOf (bundle)) << d.fileOrIdentifier;
}

TEST_F (HostedPlugin, ParametersWithNamesDefaultsAndTexts)
{
    struct Expected
    {
        const char* id;
        const char* name;
        float normalisedDefault;
        const char* text;
    };
    // The rows stand in the host's parameter order and are matched by index, so reordering the
    // plug-in's parameters fails here even if each one is otherwise unchanged.
    const Expected expected[] = {
        // clang-format off
        { "threshold", "Threshold (dB)", 0.625f,  "-18.00" },
        { "ratio",     "Ratio",          0.2727f, "4.00" },
        { "attack",    "Attack (ms)",    0.3832f, "10.00" },
        { "release",   "Release (ms)",   0.4021f, "250.00" },
        { "makeup",    "Makeup (dB)",    0.3333f, "0.00" },
        { "mix",       "Mix",            1.0f,    "1.00" },
        { "bypass",    "Bypass",         0.0f,    "Off" },
        // clang-format on
    };

    const auto& parameters = plugin->getParameters();
    // Fatal, because the loop below indexes seven parameters without a further check.
    ASSERT_EQ (parameters.size(), 7);

    for (int i = 0; i < 7; ++i)
    {
        const auto& e = expected[i];
        auto* parameter = parameters[i];
        SCOPED_TRACE (e.id);

        EXPECT_EQ (hostkit::parameterIdOf (*parameter), e.id) << "VST3 ID derived from the string ID";
        EXPECT_EQ (parameter->getName (64), e.name);
        EXPECT_NEAR (parameter->getDefaultValue(), e.normalisedDefault, 1.0e-3f);
        // The current value is checked as well as the declared default: a fresh instance must
        // actually start there.
        EXPECT_NEAR (parameter->getValue(), e.normalisedDefault, 1.0e-3f);
        EXPECT_EQ (parameter->getCurrentValueAsText(), e.text);
        EXPECT_TRUE (parameter->isAutomatable());
    }

    auto* threshold = hostkit::findParameter (*plugin, "threshold");
    ASSERT_NE (threshold, nullptr);
    // Both directions of the conversion at one point. With the default above, 0.5 shows -24 and
    // 0.625 shows -18, so an eighth of the travel is 6 dB here.
    EXPECT_EQ (threshold->getText (0.5f, 16), "-24.00");
    EXPECT_NEAR (threshold->getValueForText ("-24"), 0.5f, 1.0e-6f);
}

// The host converts typed text through the plug-in (IEditController::getParamValueByString) and
// sets the result; text without a number converts to the value the parameter already has.
TEST_F (HostedPlugin, TypedTextsPerKindOfKnob)
{
    for (const auto& table : typedTextTables())
    {
        for (const auto& c : table.rows)
        {
            SCOPED_TRACE (juce::String (table.kind) + ": " + c.id + " at " + juce::String (c.startValue)
                          + ", typed '" + c.typed + "'");

            auto* parameter = hostkit::findParameter (*plugin, c.id);
            ASSERT_NE (parameter, nullptr);
            parameter->setValueNotifyingHost (parameter->getValueForText (juce::String (c.startValue)));
            // The starting value has to reach the plug-in before the text is converted, since text
            // without a number falls back to the value the plug-in holds at that moment.
            deliverQueuedEdits (*plugin);
            const auto normalisedBefore = parameter->getValue();

            const auto converted = parameter->getValueForText (c.typed);
            parameter->setValueNotifyingHost (converted);
            deliverQueuedEdits (*plugin);

            EXPECT_NEAR (parameter->getCurrentValueAsText().getFloatValue(), c.expected, typedValueTolerance)
                << "shown as " << parameter->getCurrentValueAsText();

            // In these rows the typed text must leave the parameter alone. Comparing the
            // normalised values catches a small shift that the displayed text would round away.
            if (c.expected == c.startValue)
            {
                EXPECT_FLOAT_EQ (converted, normalisedBefore) << "the host's value stays";
            }
        }
    }
}

TEST_F (HostedPlugin, BypassParameterIsTheHostsBypass)
{
    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    // Compares pointers: the host's bypass and the parameter with this ID must be one object, not
    // two switches that happen to share a name.
    EXPECT_EQ (bypass, hostkit::findParameter (*plugin, "bypass"));
    EXPECT_EQ (bypass->getName (64), "Bypass");
}

// JUCE's VST3 host shows no program at all for a plug-in with just one, so the list is read where
// a DAW reads it: through the plug-in's VST3 unit interface.
TEST_F (HostedPlugin, OneProgramCalledDefault)
{
    using namespace Steinberg;

    struct ComponentOf final : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Vst::IComponent* component = nullptr;
    } visitor;

    plugin->getExtensions (visitor);
    auto* component = visitor.component;
    ASSERT_NE (component, nullptr);
    FUnknownPtr<Vst::IUnitInfo> units (component);
    ASSERT_TRUE (units) << "no IUnitInfo";

    ASSERT_EQ (units->getProgramListCount(), 1);
    Vst::ProgramListInfo list {};
    ASSERT_EQ (units->getProgramListInfo (0, list), kResultTrue);
    EXPECT_EQ (list.programCount, 1);

    Vst::String128 name {};
    ASSERT_EQ (units->getProgramName (list.id, 0, name), kResultTrue);
    EXPECT_EQ (juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (name))), "Default");

    // No second program. (The framework's VST3 client asserts when asked for one in a debug build.)
#if ! JUCE_DEBUG
    EXPECT_NE (units->getProgramName (list.id, 1, name), kResultTrue) << "a second program";
#endif

    // The root unit holds the list.
    Vst::UnitInfo root {};
    ASSERT_EQ (units->getUnitInfo (0, root), kResultTrue);
    EXPECT_EQ (root.programListId, list.id);
}

TEST_F (HostedPlugin, AcceptedAndRejectedLayouts)
{
    using Set = juce::AudioChannelSet;
    EXPECT_TRUE (plugin->checkBusesLayoutSupported (layoutOf (Set::mono(), Set::mono())));
    EXPECT_TRUE (plugin->checkBusesLayoutSupported (layoutOf (Set::stereo(), Set::stereo())));
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (layoutOf (Set::mono(), Set::stereo())));
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (layoutOf (Set::stereo(), Set::mono())));
    // Equal channel counts on both sides are not enough: 5.1 in and out is refused too, leaving
    // matched mono and matched stereo as the accepted layouts tried here.
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (layoutOf (Set::create5point1(), Set::create5point1())));
}

TEST_F (HostedPlugin, LatencyIsZeroAtEveryRate)
{
    for (const auto rate : { 8000.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        plugin->prepareToPlay (rate, blockSize);
        EXPECT_EQ (plugin->getLatencySamples(), 0) << rate;
        plugin->releaseResources();
    }
}

TEST_F (HostedPlugin, StateRoundTripsIntoASecondInstance)
{
    for (const auto& [id, text] : storedSettings)
    {
        auto* parameter = hostkit::findParameter (*plugin, id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->getValueForText (text));
    }

    // No block has to run first, because saving the state also delivers the edits queued above.
    juce::MemoryBlock state;
    plugin->getStateInformation (state);

    auto second = loadBuiltBundle (sampleRateHz, blockSize);
    ASSERT_NE (second, nullptr);
    second->setStateInformation (state.getData(), (int) state.getSize());

    for (const auto& [id, text] : storedSettings)
        EXPECT_EQ (hostkit::findParameter (*second, id)->getCurrentValueAsText(),
                   hostkit::findParameter (*plugin, id)->getCurrentValueAsText())
            << id;

    // Fixed texts as well as the comparison above, which would also hold if both instances had
    // stayed at their defaults of -18.00 and Off.
    EXPECT_EQ (hostkit::findParameter (*second, "threshold")->getCurrentValueAsText(), "-33.50");
    EXPECT_EQ (hostkit::findParameter (*second, "bypass")->getCurrentValueAsText(), "On");
}

TEST_F (HostedPlugin, AudioMatchesTheEngineFigures)
{
    for (const auto numChannels : { 2, 1 })
    {
        SCOPED_TRACE (numChannels == 2 ? "stereo" : "mono");
        // The second pass switches to mono after the first has released its resources, and the
        // plug-in is prepared again for the new layout.
        ASSERT_TRUE (hostkit::setChannelCount (*plugin, numChannels));
        plugin->prepareToPlay (sampleRateHz, blockSize);

        // Full scale settles at 13.5 dB of reduction: 10^(-13.5/20) = 0.21135.
        EXPECT_NEAR (runSteady (*plugin, 1.0f, 2.0, numChannels), 0.21135f, 1.0e-4f);

        // Ratio 1 with 6 dB of makeup is a plain gain of 10^(6/20).
        auto* ratio = hostkit::findParameter (*plugin, "ratio");
        auto* makeup = hostkit::findParameter (*plugin, "makeup");
        ratio->setValueNotifyingHost (ratio->getValueForText ("1"));
        makeup->setValueNotifyingHost (makeup->getValueForText ("6"));
        // An input of 0.25 is about -12 dBFS, still above the default threshold, so the result of
        // about 0.4988 also shows that a ratio of 1 takes nothing away.
        EXPECT_NEAR (runSteady (*plugin, 0.25f, 1.0, numChannels), 0.25f * 1.99526f, 1.0e-4f);

        // Back to the defaults, since the mono pass uses the same instance and its full-scale
        // figure depends on them.
        ratio->setValueNotifyingHost (ratio->getDefaultValue());
        makeup->setValueNotifyingHost (makeup->getDefaultValue());
        plugin->releaseResources();
    }
}

TEST_F (HostedPlugin, HostBypassFadesToTheDryInput)
{
    plugin->prepareToPlay (sampleRateHz, blockSize);
    // Leaves the compressor holding its gain down, so the bypass is switched on in the middle of
    // compression rather than from rest.
    runSteady (*plugin, 1.0f, 1.0);

    plugin->getBypassParameter()->setValueNotifyingHost (1.0f);
    // Exact equality: after a second the fade must be over and the input must pass unchanged. With
    // compression still active, 0.5 would settle near 0.18, as it is about 12 dB above the
    // threshold and would lose about 9 dB.
    EXPECT_EQ (runSteady (*plugin, 0.5f, 1.0), 0.5f);
}

// A host hands the plug-in whatever its project holds. A state nested 100,000 deep, which would
// exhaust the stack of a parser that recursed into it, leaves every setting as it was in either
// format, and the plug-in goes on compressing.
class HostileState : public ::testing::TestWithParam<const char*>
{
};

TEST_P (HostileState, ADeeplyNestedStateChangesNothing)
{
    auto plugin = loadBuilt (GetParam(), sampleRateHz, blockSize);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (sampleRateHz, blockSize);

    for (const auto& [id, text] : storedSettings)
        if (juce::String (id) != ParameterIds::bypass)
            hostkit::findParameter (*plugin, id)->setValueNotifyingHost (hostkit::findParameter (*plugin, id)->getValueForText (text));

    runSteady (*plugin, 0.5f, 0.1);  // an LV2 plug-in takes its values in its next block
    const auto before = parameterValues (*plugin);

    juce::MemoryBlock deep;
    ASSERT_TRUE (juce::File (TARSEL_FIXTURES).getChildFile ("deep-nesting.vornpreset").loadFileAsData (deep));
    hostkit::setComponentState (*plugin, deep);

    // -33.5 dB, 8.25:1 on a steady 0.5 (-6 dB): 27.5 dB over, 24.2 dB of reduction, +4.5 dB of
    // makeup, three quarters wet.
    const auto out = runSteady (*plugin, 0.5f, 1.0);
    EXPECT_EQ (parameterValues (*plugin), before);
    const auto wetGain = std::pow (10.0f, (4.5f - 27.5f * (1.0f - 1.0f / 8.25f)) / 20.0f);
    EXPECT_NEAR (out, 0.5f * (0.25f + 0.75f * wetGain), 0.005f);
}

#ifdef TARSEL_LV2_BUNDLE
 #define TARSEL_HOSTILE_STATE_BUNDLES TARSEL_BUNDLE, TARSEL_LV2_BUNDLE
#else
 #define TARSEL_HOSTILE_STATE_BUNDLES TARSEL_BUNDLE  // the Windows suite has the VST3 module alone
#endif

INSTANTIATE_TEST_SUITE_P (Formats, HostileState, ::testing::Values (TARSEL_HOSTILE_STATE_BUNDLES),
                          [] (const auto& tested) { return std::string (juce::String (tested.param).endsWith (".lv2") ? "LV2" : "VST3"); });
