// The built LV2 bundle as an LV2 host sees it, through JUCE's LV2 hosting, held against the VST3
// module built from the same code: the same parameters, the same samples, its state restored.
#include "BuiltBundle.h"

#include <processor/ParameterIds.h>

#include <gtest/gtest.h>

// JUCE's own copy of lilv, the library LV2 hosts read plug-in descriptions with.
#include <juce_lv2_config.h>
#include <lilv/lilv/lilv.h>

namespace
{
    constexpr double sampleRateHz = 48000.0;
    // Written out here rather than taken from the build: the URI must never change, and a change
    // must fail these tests.
    constexpr const char* pluginUri = "urn:vorn-audio:tarsel-opto";

    /** Four seconds of program-like stereo: drum-like hits, a loud sustained stretch, quiet tails. */
    juce::AudioBuffer<float> programMaterial()
    {
        constexpr int numFrames = 4 * 48000;
        juce::AudioBuffer<float> buffer (2, numFrames);
        juce::Random random (1503);

        for (int i = 0; i < numFrames; ++i)
        {
            const auto t = (float) i / (float) sampleRateHz;
            const auto hit = std::exp (-40.0f * std::fmod (t, 0.25f)) * (random.nextFloat() * 2.0f - 1.0f);
            const auto sustained = (t > 1.5f && t < 2.8f ? 0.7f : 0.05f) * std::sin (2.0f * juce::MathConstants<float>::pi * 110.0f * t);

            buffer.setSample (0, i, 0.9f * hit + sustained);
            buffer.setSample (1, i, 0.6f * hit - sustained);
        }

        return buffer;
    }

    void setParameter (juce::AudioProcessor& plugin, const char* id, const juce::String& text)
    {
        auto* parameter = hostkit::findParameter (plugin, id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->getValueForText (text));
    }

    /** A setting to apply before a given block. */
    struct Change
    {
        int block;
        const char* id;
        const char* text;
    };

    /** Runs the same input through both plug-ins with the same changes at the same blocks and
        returns how many samples differ, reporting the first.
    */
    int countDifferences (juce::AudioProcessor& vst3, juce::AudioProcessor& lv2,
                          int blockSize, const std::vector<Change>& changes)
    {
        const auto input = programMaterial();
        juce::AudioBuffer<float> a (2, blockSize), b (2, blockSize);
        juce::MidiBuffer midi;
        int differences = 0;

        vst3.prepareToPlay (sampleRateHz, blockSize);
        lv2.prepareToPlay (sampleRateHz, blockSize);

        for (int block = 0, start = 0; start < input.getNumSamples(); ++block, start += blockSize)
        {
            for (const auto& change : changes)
            {
                if (change.block == block)
                {
                    setParameter (vst3, change.id, change.text);
                    setParameter (lv2, change.id, change.text);
                }
            }

            const auto numFrames = juce::jmin (blockSize, input.getNumSamples() - start);
            a.setSize (2, numFrames, false, false, true);
            b.setSize (2, numFrames, false, false, true);

            for (int ch = 0; ch < 2; ++ch)
            {
                a.copyFrom (ch, 0, input, ch, start, numFrames);
                b.copyFrom (ch, 0, input, ch, start, numFrames);
            }

            vst3.processBlock (a, midi);
            lv2.processBlock (b, midi);

            for (int ch = 0; ch < 2; ++ch)
            {
                for (int i = 0; i < numFrames; ++i)
                {
                    if (a.getSample (ch, i) != b.getSample (ch, i) && differences++ == 0)
                        ADD_FAILURE() << "first difference at frame " << start + i << ", channel " << ch
                                      << ": VST3 " << a.getSample (ch, i) << ", LV2 " << b.getSample (ch, i);
                }
            }
        }

        vst3.releaseResources();
        lv2.releaseResources();
        return differences;
    }

    /** Every setting as a plain number, the same for either format ("mix=0.75 bypass=1"). */
    juce::String settingsText (juce::AudioProcessor& plugin)
    {
        juce::StringArray texts;

        for (const auto* id : ParameterIds::knobs)
            texts.add (juce::String (id) + "=" + juce::String (hostkit::findParameter (plugin, id)->getCurrentValueAsText().getFloatValue()));

        texts.add ("bypass=" + juce::String (hostkit::findParameter (plugin, ParameterIds::bypass)->getValue()));
        return texts.joinIntoString (" ");
    }

    void runOneBlock (juce::AudioProcessor& plugin)
    {
        juce::AudioBuffer<float> block (2, 512);
        block.clear();
        juce::MidiBuffer midi;
        plugin.processBlock (block, midi);
    }
}

class Lv2Plugin : public ::testing::Test
{
protected:
    void SetUp() override
    {
        lv2 = loadBuiltLv2 (sampleRateHz, 512);
        ASSERT_NE (lv2, nullptr);
    }

    std::unique_ptr<juce::AudioPluginInstance> lv2;
};

TEST_F (Lv2Plugin, IdentityLayoutLatencyAndEditor)
{
    const auto d = lv2->getPluginDescription();

    EXPECT_EQ (d.name, "Vorn Tarsel Opto");
    EXPECT_EQ (d.manufacturerName, "Vorn Audio");
    EXPECT_EQ (d.pluginFormatName, "LV2");
    EXPECT_EQ (d.fileOrIdentifier, pluginUri);
    EXPECT_EQ (d.category, "Compressor Plugin");
    EXPECT_FALSE (d.isInstrument);
    EXPECT_EQ (d.numInputChannels, 2);
    EXPECT_EQ (d.numOutputChannels, 2);
    EXPECT_FALSE (lv2->acceptsMidi());
    EXPECT_FALSE (lv2->producesMidi());
    EXPECT_TRUE (lv2->hasEditor()) << "the X11 UI is declared and its features are met";
    EXPECT_EQ (hostkit::lv2PluginUriOf (juce::File (TARSEL_LV2_BUNDLE)), pluginUri);

    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        lv2->prepareToPlay (rate, 512);
        runOneBlock (*lv2);  // the latency port is written while running
        EXPECT_EQ (lv2->getLatencySamples(), 0) << rate;
        lv2->releaseResources();
    }
}

TEST_F (Lv2Plugin, ParametersMatchTheVst3Module)
{
    auto vst3 = loadBuiltBundle (sampleRateHz, 512);
    ASSERT_NE (vst3, nullptr);

    for (const auto* id : ParameterIds::knobs)
    {
        SCOPED_TRACE (id);
        auto* fromVst3 = hostkit::findParameter (*vst3, id);
        auto* fromLv2 = hostkit::findParameter (*lv2, id);
        ASSERT_NE (fromLv2, nullptr);

        EXPECT_EQ (fromLv2->getName (64), fromVst3->getName (64));

        // The LV2 side shows plain numbers ("-18"), the VST3 side two decimals ("-18.00").
        const auto number = [] (const juce::AudioProcessorParameter& p, float normalised) {
            return p.getText (normalised, 32).getFloatValue();
        };

        EXPECT_FLOAT_EQ (number (*fromLv2, 0.0f), number (*fromVst3, 0.0f)) << "minimum";
        EXPECT_FLOAT_EQ (number (*fromLv2, 1.0f), number (*fromVst3, 1.0f)) << "maximum";
        EXPECT_FLOAT_EQ (number (*fromLv2, fromLv2->getDefaultValue()),
                         number (*fromVst3, fromVst3->getDefaultValue()))
            << "default";
        EXPECT_FLOAT_EQ (number (*fromLv2, fromLv2->getValue()),
                         number (*fromVst3, fromVst3->getValue()))
            << "initial value";
    }

    // The host's bypass is the enabled port, which JUCE's hosting shows as its bypass parameter.
    auto* hostBypass = lv2->getBypassParameter();
    ASSERT_NE (hostBypass, nullptr);
    EXPECT_EQ (hostkit::parameterIdOf (*hostBypass), "sym:enabled");
    EXPECT_EQ (hostBypass->getValue(), 0.0f) << "not bypassed by default";
    EXPECT_EQ (hostkit::findParameter (*lv2, ParameterIds::bypass), hostBypass);
}

TEST_F (Lv2Plugin, OnlyTheStereoLayout)
{
    // LV2 ports are fixed in the description; JUCE's client publishes the default, stereo layout.
    EXPECT_TRUE (hostkit::setChannelCount (*lv2, 2));
    EXPECT_FALSE (hostkit::setChannelCount (*lv2, 1));
}

TEST_F (Lv2Plugin, SamplesMatchTheVst3Module)
{
    struct Case
    {
        const char* name;
        int blockSize;
        std::vector<Change> changes;
    };

    const Case cases[] = {
        { "defaults", 512, {} },
        { "hard settings, short blocks", 64, { { 0, "threshold", "-40" }, { 0, "ratio", "10" }, { 0, "attack", "1" }, { 0, "release", "60" }, { 0, "makeup", "12" }, { 0, "mix", "0.7" } } },
        { "automation and host bypass", 256, { { 20, "threshold", "-36" }, { 40, "ratio", "8" }, { 60, "release", "1200" }, { 100, "bypass", "1" }, { 180, "bypass", "0" }, { 200, "mix", "0.5" }, { 300, "makeup", "6" }, { 400, "threshold", "-12.5" }, { 500, "attack", "40" } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto vst3 = loadBuiltBundle (sampleRateHz, c.blockSize);
        auto lv2Instance = loadBuiltLv2 (sampleRateHz, c.blockSize);
        ASSERT_NE (vst3, nullptr);
        ASSERT_NE (lv2Instance, nullptr);

        EXPECT_EQ (countDifferences (*vst3, *lv2Instance, c.blockSize, c.changes), 0);
        EXPECT_EQ (settingsText (*lv2Instance), settingsText (*vst3));
    }
}

TEST_F (Lv2Plugin, StateSavedByTheHostRestoresInASecondInstance)
{
    lv2->prepareToPlay (sampleRateHz, 512);

    for (const auto& [id, text] : storedSettings)
        setParameter (*lv2, id, text);

    // Values reach an LV2 plug-in in its next block, and the host learns the plug-in's own values
    // from the messages it sends back while running, as in any running host.
    runOneBlock (*lv2);

    juce::MemoryBlock state;
    lv2->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    auto second = loadBuiltLv2 (sampleRateHz, 512);
    ASSERT_NE (second, nullptr);
    second->prepareToPlay (sampleRateHz, 512);
    runOneBlock (*second);
    EXPECT_NE (settingsText (*second), settingsText (*lv2)) << "a fresh instance starts at the defaults";

    second->setStateInformation (state.getData(), (int) state.getSize());
    runOneBlock (*second);

    EXPECT_EQ (settingsText (*second), settingsText (*lv2));
    EXPECT_EQ (settingsText (*second), "threshold=-33.5 ratio=8.25 attack=3 release=900 makeup=4.5 mix=0.75 bypass=1");

    // The restored instance sounds like the first: the same samples from the same input.
    second->releaseResources();
    lv2->releaseResources();
    setParameter (*lv2, "bypass", "0");
    setParameter (*second, "bypass", "0");
    EXPECT_EQ (countDifferences (*lv2, *second, 512, {}), 0);
}

TEST (Lv2Loading, AnInstalledCopyThatWouldShadowTheBundleIsRefusedUnlessItIsTheSame)
{
    // JUCE's LV2 hosting reads ~/.lv2 first and keeps the first bundle of a URI it finds.
    const auto home = juce::File::createTempFile ("lv2-home");
    const auto installed = home.getChildFile (".lv2").getChildFile ("Vorn Tarsel Opto.lv2");
    ASSERT_TRUE (installed.createDirectory());
    ASSERT_TRUE (juce::File (TARSEL_LV2_BUNDLE).copyDirectoryTo (installed));

    const auto oldHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    juce::String sameError, otherError, directError;
    const auto same = hostkit::loadLv2 (juce::File (TARSEL_LV2_BUNDLE), sampleRateHz, 512, sameError);

    installed.getChildFile ("dsp.ttl").appendText ("# an older build\n");
    const auto other = hostkit::loadLv2 (juce::File (TARSEL_LV2_BUNDLE), sampleRateHz, 512, otherError);
    const auto direct = hostkit::loadLv2 (installed, sampleRateHz, 512, directError);

    ::setenv ("HOME", oldHome.toRawUTF8(), 1);
    home.deleteRecursively();

    EXPECT_NE (same, nullptr) << "an identical installed copy is the same plug-in: " << sameError;
    EXPECT_EQ (other, nullptr);
    EXPECT_TRUE (otherError.contains ("is also installed in " + installed.getFullPathName())) << otherError;
    EXPECT_NE (direct, nullptr) << "the installed copy itself loads: " << directError;
}

//==============================================================================
namespace
{
    struct CommandResult
    {
        int exitCode = -1;
        juce::String output;
    };

    CommandResult runShell (const juce::String& command)
    {
        juce::ChildProcess process;
        CommandResult result;

        if (process.start (juce::StringArray { "/bin/sh", "-c", command },
                           juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        {
            result.output = process.readAllProcessOutput();
            process.waitForProcessToFinish (60000);
            result.exitCode = (int) process.getExitCode();
        }

        return result;
    }

    juce::String quoted (const juce::File& file)
    {
        return "'" + file.getFullPathName().replace ("'", "'\\''") + "'";
    }
}

TEST (Lv2Description, ValidatesWithLv2Validate)
{
    // lv2_validate hands its arguments on unquoted, so it is given the files' plain names.
    const auto result = runShell ("cd " + quoted (juce::File (TARSEL_LV2_BUNDLE)) + " && lv2_validate manifest.ttl dsp.ttl ui.ttl");

    EXPECT_EQ (result.exitCode, 0) << result.output;
    EXPECT_TRUE (result.output.contains ("Found 0 errors")) << result.output;
}

TEST (Lv2Description, Lv2InfoShowsTheClassPortsAndDesignations)
{
    // Only the built bundle and LV2's core definitions, whose classes name the plug-in's class:
    // a copy installed elsewhere must not be the one described.
    const auto coreFolder = juce::File::createTempFile ("lv2-core");
    ASSERT_TRUE (coreFolder.createDirectory());
    ASSERT_TRUE (juce::File ("/usr/lib/lv2/core.lv2").createSymbolicLink (coreFolder.getChildFile ("core.lv2"), false));

    const juce::File bundle (TARSEL_LV2_BUNDLE);
    const auto result = runShell ("LV2_PATH=" + quoted (bundle.getParentDirectory()) + ":" + quoted (coreFolder)
                                  + " lv2info " + pluginUri);
    coreFolder.deleteRecursively();
    ASSERT_EQ (result.exitCode, 0) << result.output;

    const auto& info = result.output;
    const auto line = [&] (const juce::String& key, const juce::String& value) {
        return info.contains (key + ":" + juce::String::repeatedString (" ", 18 - key.length()) + value);
    };

    EXPECT_TRUE (line ("Name", "Vorn Tarsel Opto")) << info;
    EXPECT_TRUE (line ("Class", "Compressor Plugin")) << info;
    EXPECT_TRUE (line ("Author", "Vorn Audio")) << info;
    EXPECT_FALSE (info.contains ("Author Homepage")) << "no website: none is named";
    EXPECT_TRUE (line ("Has latency", "yes, reported by port 6")) << info;
    EXPECT_EQ (info.fromFirstOccurrenceOf ("Presets:", false, false).upToFirstOccurrenceOf ("Port 0:", false, false).trim(), "")
        << "no preset that only selects the one program";

    for (const auto* port : { "audio_in_1", "audio_in_2", "audio_out_1", "audio_out_2", "latency", "enabled" })
        EXPECT_TRUE (info.contains (juce::String ("Symbol:      ") + port)) << port;

    // The host's bypass: the enabled port, on by default.
    const auto enabled = info.fromFirstOccurrenceOf ("Symbol:      enabled", false, false);
    EXPECT_TRUE (enabled.contains ("Designation: http://lv2plug.in/ns/lv2core#enabled")) << enabled;
    EXPECT_TRUE (enabled.contains ("Default:     1.000000")) << enabled;
}

TEST (Lv2Description, ParametersHaveTheVst3ModulesNamesRangesDefaultsAndUnits)
{
    auto vst3 = loadBuiltBundle (sampleRateHz, 512);
    ASSERT_NE (vst3, nullptr);

    LilvWorld* world = lilv_world_new();
    const auto bundlePath = juce::File::addTrailingSeparator (juce::String (TARSEL_LV2_BUNDLE));
    LilvNode* bundleUri = lilv_new_file_uri (world, nullptr, bundlePath.toRawUTF8());
    lilv_world_load_bundle (world, bundleUri);

    const auto uri = [&] (const char* text) { return lilv_new_uri (world, text); };
    LilvNode* plugin = uri (pluginUri);
    LilvNode* writable = uri ("http://lv2plug.in/ns/ext/patch#writable");
    LilvNode* label = uri ("http://www.w3.org/2000/01/rdf-schema#label");
    lilv_world_load_resource (world, plugin);  // the manifest names the plug-in; dsp.ttl describes it
    LilvNode* unit = uri ("http://lv2plug.in/ns/extensions/units#unit");
    LilvNode* defaultValue = uri ("http://lv2plug.in/ns/lv2core#default");
    LilvNode* minimum = uri ("http://lv2plug.in/ns/lv2core#minimum");
    LilvNode* maximum = uri ("http://lv2plug.in/ns/lv2core#maximum");

    const auto text = [&] (const LilvNode* subject, const LilvNode* predicate) -> juce::String {
        LilvNode* value = lilv_world_get (world, subject, predicate, nullptr);
        const auto result = value == nullptr         ? juce::String()
                          : lilv_node_is_uri (value) ? juce::String (lilv_node_as_uri (value))
                                                     : juce::String (lilv_node_as_string (value));
        lilv_node_free (value);
        return result;
    };

    LilvNodes* parameters = lilv_world_find_nodes (world, plugin, writable, nullptr);
    EXPECT_EQ (lilv_nodes_size (parameters), 7u);

    for (const auto* id : ParameterIds::all)
    {
        SCOPED_TRACE (id);
        LilvNode* parameter = lilv_new_uri (world, (juce::String (pluginUri) + ":" + id).toRawUTF8());
        EXPECT_TRUE (lilv_nodes_contains (parameters, parameter));

        auto* fromVst3 = hostkit::findParameter (*vst3, id);
        const auto vst3Number = [&] (float normalised) { return fromVst3->getText (normalised, 32).getFloatValue(); };
        const auto name = fromVst3->getName (64);

        EXPECT_EQ (text (parameter, label), name);
        // The VST3 bypass reads "Off" and "On"; as an LV2 value it is 0 or 1, and off by default.
        const auto isBypass = juce::String (id) == ParameterIds::bypass;
        EXPECT_FLOAT_EQ (text (parameter, minimum).getFloatValue(), isBypass ? 0.0f : vst3Number (0.0f));
        EXPECT_FLOAT_EQ (text (parameter, maximum).getFloatValue(), isBypass ? 1.0f : vst3Number (1.0f));
        EXPECT_FLOAT_EQ (text (parameter, defaultValue).getFloatValue(), isBypass ? 0.0f : vst3Number (fromVst3->getDefaultValue()));

        // The unit the name gives in brackets, as LV2's unit.
        const auto expectedUnit = name.endsWith ("(dB)") ? "http://lv2plug.in/ns/extensions/units#db"
                                : name.endsWith ("(ms)") ? "http://lv2plug.in/ns/extensions/units#ms"
                                                         : "";
        EXPECT_EQ (text (parameter, unit), expectedUnit);

        lilv_node_free (parameter);
    }

    lilv_nodes_free (parameters);

    for (auto* node : { bundleUri, plugin, writable, label, unit, defaultValue, minimum, maximum })
        lilv_node_free (node);

    lilv_world_free (world);
}
