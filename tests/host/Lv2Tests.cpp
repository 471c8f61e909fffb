// The built LV2 bundle as an LV2 host sees it, through JUCE's LV2 hosting, held against the VST3
// module built from the same code: the same parameters, the same samples, its state restored.
#include "BuiltBundle.h"

#include <processor/ParameterIds.h>

#include <gtest/gtest.h>

namespace
{
    constexpr double sampleRateHz = 48000.0;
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
        const auto number = [] (const juce::AudioProcessorParameter& p, float normalised)
        {
            return p.getText (normalised, 32).getFloatValue();
        };

        EXPECT_FLOAT_EQ (number (*fromLv2, 0.0f), number (*fromVst3, 0.0f)) << "minimum";
        EXPECT_FLOAT_EQ (number (*fromLv2, 1.0f), number (*fromVst3, 1.0f)) << "maximum";
        EXPECT_FLOAT_EQ (number (*fromLv2, fromLv2->getDefaultValue()),
                         number (*fromVst3, fromVst3->getDefaultValue())) << "default";
        EXPECT_FLOAT_EQ (number (*fromLv2, fromLv2->getValue()),
                         number (*fromVst3, fromVst3->getValue())) << "initial value";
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
        { "hard settings, short blocks", 64,
          { { 0, "threshold", "-40" }, { 0, "ratio", "10" }, { 0, "attack", "1" },
            { 0, "release", "60" }, { 0, "makeup", "12" }, { 0, "mix", "0.7" } } },
        { "automation and host bypass", 256,
          { { 20, "threshold", "-36" }, { 40, "ratio", "8" }, { 60, "release", "1200" },
            { 100, "bypass", "1" }, { 180, "bypass", "0" }, { 200, "mix", "0.5" },
            { 300, "makeup", "6" }, { 400, "threshold", "-12.5" }, { 500, "attack", "40" } } },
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
    const std::pair<const char*, const char*> settings[] = {
        { "threshold", "-33.5" }, { "ratio", "8.25" }, { "attack", "3" },
        { "release", "900" }, { "makeup", "4.5" }, { "mix", "0.75" }, { "bypass", "1" },
    };

    lv2->prepareToPlay (sampleRateHz, 512);

    for (const auto& [id, text] : settings)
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

TEST (Lv2Loading, AnInstalledCopyThatWouldShadowTheBundleIsRefused)
{
    // JUCE's LV2 hosting reads ~/.lv2 first and keeps the first bundle of a URI it finds.
    const auto home = juce::File::createTempFile ("lv2-home");
    const auto installed = home.getChildFile (".lv2").getChildFile ("Vorn Tarsel Opto.lv2");
    ASSERT_TRUE (installed.createDirectory());
    ASSERT_TRUE (juce::File (TARSEL_LV2_BUNDLE).copyDirectoryTo (installed));

    const auto oldHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    juce::String shadowError, directError;
    const auto shadowed = hostkit::loadLv2 (juce::File (TARSEL_LV2_BUNDLE), sampleRateHz, 512, shadowError);
    const auto direct = hostkit::loadLv2 (installed, sampleRateHz, 512, directError);

    ::setenv ("HOME", oldHome.toRawUTF8(), 1);
    home.deleteRecursively();

    EXPECT_EQ (shadowed, nullptr);
    EXPECT_TRUE (shadowError.contains ("is also installed in " + installed.getFullPathName())) << shadowError;
    EXPECT_NE (direct, nullptr) << "the installed copy itself loads: " << directError;
}
