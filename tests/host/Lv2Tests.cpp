// The built LV2 bundle as an LV2 host sees it, through JUCE's LV2 hosting, held against the VST3
// module built from the same code: the same parameters, the same samples, its state restored, and
// its description as LV2's own tools read it.
#include "BuiltBundle.h"

#include <processor/ParameterIds.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include <sys/resource.h>

// JUCE's own copy of lilv, the library LV2 hosts read plug-in descriptions with.
#include <juce_lv2_config.h>
#include <lilv/lilv/lilv.h>
#include <lv2/core/lv2.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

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

    /** A setting to apply before a given block; where the LV2 plug-in is set otherwise (its
        host's own enable for the VST3 module's bypass), the LV2 ID and text.
    */
    struct Change
    {
        int block;
        const char* id;
        const char* text;
        const char* lv2Id = nullptr;
        const char* lv2Text = nullptr;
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
                    setParameter (lv2, change.lv2Id != nullptr ? change.lv2Id : change.id,
                                  change.lv2Text != nullptr ? change.lv2Text : change.text);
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

    for (const auto* id : ParameterIds::all)
    {
        SCOPED_TRACE (id);
        auto* fromVst3 = hostkit::findParameter (*vst3, id);
        auto* fromLv2 = hostkit::findParameter (*lv2, id);
        ASSERT_NE (fromLv2, nullptr);

        // The unit the VST3 name gives in brackets is the LV2 port's unit, not part of its name.
        EXPECT_EQ (fromLv2->getName (64), fromVst3->getName (64).upToFirstOccurrenceOf (" (", false, false));

        // The LV2 side shows plain numbers ("-18"), the VST3 side two decimals ("-18.00") or
        // "Off" and "On" for the switch.
        const auto isBypass = juce::String (id) == ParameterIds::bypass;
        const auto number = [isBypass] (const juce::AudioProcessorParameter& p, float normalised) {
            return isBypass ? normalised : p.getText (normalised, 32).getFloatValue();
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

    // Bypass is a switch of its own; the host's bypass is the enabled port beside it, which JUCE's
    // hosting shows as its bypass parameter.
    auto* ownBypass = hostkit::findParameter (*lv2, ParameterIds::bypass);
    EXPECT_TRUE (ownBypass->isBoolean());
    auto* hostBypass = lv2->getBypassParameter();
    ASSERT_NE (hostBypass, nullptr);
    EXPECT_EQ (hostkit::parameterIdOf (*hostBypass), hostkit::hostBypassId);
    EXPECT_NE (hostBypass, ownBypass);
    EXPECT_EQ (hostBypass->getValue(), 0.0f) << "not bypassed by default";

    // The host's parameters are the input ports: the outputs, the latency and the gain reduction,
    // are not among them, so the host's list is the VST3 module's and its own bypass.
    juce::StringArray ids;

    for (auto* parameter : lv2->getParameters())
        ids.add (hostkit::parameterIdOf (*parameter));

    EXPECT_EQ (ids.joinIntoString (" "), "threshold ratio attack release makeup mix bypass " + juce::String (hostkit::hostBypassId));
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
        { "automation and bypass", 256, { { 20, "threshold", "-36" }, { 40, "ratio", "8" }, { 60, "release", "1200" }, { 100, "bypass", "1" }, { 180, "bypass", "0" }, { 200, "mix", "0.5" }, { 300, "makeup", "6" }, { 400, "threshold", "-12.5" }, { 500, "attack", "40" } } },
        // The host's own enable fades exactly as the bypass does, and leaves Bypass alone.
        { "the host's enable", 256, { { 20, "threshold", "-36" }, { 100, "bypass", "1", hostkit::hostBypassId, "1" }, { 180, "bypass", "0", hostkit::hostBypassId, "0" }, { 300, "bypass", "1" }, { 340, "bypass", "1", hostkit::hostBypassId, "1" }, { 420, "bypass", "1", "bypass", "0" }, { 500, "bypass", "0", hostkit::hostBypassId, "0" } } },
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

// A session's automation sounds the same at every host buffer size: an LV2 host splits its cycle
// at each automation point and sets the port before the part it starts, so the plug-in meets
// cycles of every length. The tolerance is none: the engine runs frame by frame across cycles,
// and a part only moves where a target is read, which changes only at a point. The makeup step
// first sounds at its own sample.
TEST_F (Lv2Plugin, AutomationSoundsTheSameAtEveryBufferSize)
{
    struct Point
    {
        int frame;
        const char* id;
        const char* text;
    };

    // clang-format off
    const std::vector<Point> session {
        { 0, "threshold", "-24" },  { 0, "ratio", "6" },           { 20011, "makeup", "3" },    { 30307, "makeup", "6" },
        { 70001, "threshold", "-36" }, { 90013, "attack", "2.5" }, { 90013, "release", "900" }, { 150123, "makeup", "12" },
        { 160031, "bypass", "1" },  { 171999, "bypass", "0" },     { 180000, "mix", "0.4" },    { 186667, "ratio", "12" },
    };
    // clang-format on

    const auto input = programMaterial();

    const auto render = [&] (int blockSize, const std::vector<Point>& points) {
        auto instance = loadBuiltLv2 (sampleRateHz, blockSize);
        auto output = input;

        if (instance == nullptr)
            return output;

        instance->prepareToPlay (sampleRateHz, blockSize);
        juce::MidiBuffer midi;

        for (int start = 0; start < output.getNumSamples(); start += blockSize)
        {
            const auto end = std::min (start + blockSize, output.getNumSamples());

            for (auto partStart = start; partStart < end;)
            {
                auto partEnd = end;

                for (const auto& point : points)
                {
                    if (point.frame == partStart)
                        setParameter (*instance, point.id, point.text);
                    else if (point.frame > partStart && point.frame < partEnd)
                        partEnd = point.frame;
                }

                juce::AudioBuffer<float> part (output.getArrayOfWritePointers(), 2, partStart, partEnd - partStart);
                instance->processBlock (part, midi);
                partStart = partEnd;
            }
        }

        instance->releaseResources();
        return output;
    };

    const auto firstDifference = [] (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b) {
        for (int i = 0; i < a.getNumSamples(); ++i)
            for (int ch = 0; ch < 2; ++ch)
                if (std::memcmp (a.getReadPointer (ch, i), b.getReadPointer (ch, i), sizeof (float)) != 0)
                    return i;

        return -1;
    };

    const auto expected = render (4096, session);

    for (const auto blockSize : { 64, 256, 1024 })
        EXPECT_EQ (firstDifference (render (blockSize, session), expected), -1) << "buffer size " << blockSize;

    auto withoutStep = session;
    withoutStep.erase (std::remove_if (withoutStep.begin(), withoutStep.end(), [] (const Point& p) { return p.frame >= 150123; }),
                       withoutStep.end());

    for (const auto blockSize : { 256, 1024 })
        EXPECT_EQ (firstDifference (render (blockSize, session), render (blockSize, withoutStep)), 150123) << "buffer size " << blockSize;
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

TEST_F (Lv2Plugin, AStateSavedByEarlierBuildsRestoresAndItsPortsDoNotOverwriteIt)
{
    // Earlier builds stored only the state blob, under the same key, with no port values: the
    // host's ports then hold their defaults, which must not undo the restored settings.
    juce::MemoryBlock stored;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML ("<TarselState><PARAM id=\"threshold\" value=\"-30.0\"/>"
                                                            "<PARAM id=\"ratio\" value=\"6.0\"/><PARAM id=\"attack\" value=\"5.0\"/>"
                                                            "<PARAM id=\"release\" value=\"400.0\"/><PARAM id=\"makeup\" value=\"3.0\"/>"
                                                            "<PARAM id=\"mix\" value=\"0.8\"/><PARAM id=\"bypass\" value=\"0.0\"/></TarselState>"),
                                           stored);

    auto vst3 = loadBuiltBundle (sampleRateHz, 512);
    ASSERT_NE (vst3, nullptr);
    hostkit::setComponentState (*vst3, stored);
    hostkit::setComponentState (*lv2, stored);

    // The same samples as the VST3 module with the same state, also once the host then moves a
    // port: a change made after the state applies.
    EXPECT_EQ (countDifferences (*vst3, *lv2, 512, { { 150, "threshold", "-40" } }), 0);
}

TEST (Lv2Loading, AnInstalledCopyThatWouldShadowTheBundleIsRefusedUnlessItIsTheSame)
{
    // JUCE's LV2 hosting reads ~/.lv2 first and keeps the first bundle of a URI it finds.
    const auto home = juce::File::createTempFile ("lv2-home");
    const auto installed = home.getChildFile (".lv2").getChildFile (juce::File (TARSEL_LV2_BUNDLE).getFileName());
    ASSERT_TRUE (installed.createDirectory());
    ASSERT_TRUE (juce::File (TARSEL_LV2_BUNDLE).copyDirectoryTo (installed));

    const auto oldHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    juce::String sameError, otherError, directError;
    const auto same = hostkit::loadLv2 (juce::File (TARSEL_LV2_BUNDLE), sampleRateHz, 512, sameError);

    installed.getChildFile ("tarsel-opto.ttl").appendText ("# an older build\n");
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

    /** The built bundle alone as lilv, the library LV2 hosts read descriptions with, reads it:
        its world and the plug-in in it (null if it is not there).
    */
    struct BundleWorld
    {
        BundleWorld()
        {
            const auto bundlePath = juce::File::addTrailingSeparator (juce::String (TARSEL_LV2_BUNDLE));
            LilvNode* bundleUri = lilv_new_file_uri (world, nullptr, bundlePath.toRawUTF8());
            lilv_world_load_bundle (world, bundleUri);
            lilv_node_free (bundleUri);

            LilvNode* pluginNode = lilv_new_uri (world, pluginUri);
            plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), pluginNode);
            lilv_node_free (pluginNode);
        }

        ~BundleWorld() { lilv_world_free (world); }

        LilvWorld* const world = lilv_world_new();
        const LilvPlugin* plugin = nullptr;

        JUCE_DECLARE_NON_COPYABLE (BundleWorld)
    };
}

TEST (Lv2Description, ValidatesWithLv2ValidateInPlace)
{
    // The bundle's folder has no spaces, so Debian's tool reads its files where they are.
    const juce::File bundle (TARSEL_LV2_BUNDLE);
    EXPECT_FALSE (bundle.getFullPathName().containsChar (' '));
    juce::String files;

    for (const auto* name : { "manifest.ttl", "tarsel-opto.ttl", "presets.ttl" })
        files << " " << quoted (bundle.getChildFile (name));

    const auto result = runShell ("lv2_validate" + files);

    EXPECT_EQ (result.exitCode, 0) << result.output;
    EXPECT_TRUE (result.output.contains ("Found 0 errors")) << result.output;
}

TEST (Lv2Description, Lv2InfoShowsTheClassPortsToggleAndDesignations)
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
    EXPECT_TRUE (line ("Has latency", "yes, reported by port 12")) << info;
    EXPECT_TRUE (info.contains ("Class:  http://lv2plug.in/ns/extensions/ui#X11UI")) << info;

    // The factory presets, by name (lv2info sorts them).
    juce::StringArray presets;

    for (const auto& presetLine : juce::StringArray::fromLines (info.fromFirstOccurrenceOf ("Presets:", false, false).upToFirstOccurrenceOf ("Port 0:", false, false)))
        presets.add (presetLine.trim());

    presets.removeEmptyStrings();
    EXPECT_EQ (presets.joinIntoString ("|"), "Default|Gentle bus|Parallel weight|Vocal tarsel") << info;

    /** What lv2info says of the port with a symbol, up to the next port. */
    const auto port = [&] (const juce::String& symbol) {
        return info.fromFirstOccurrenceOf ("Symbol:      " + symbol + "\n", false, false).upToFirstOccurrenceOf ("Port ", false, false);
    };

    for (const auto* symbol : { "audio_in_1", "audio_in_2", "audio_out_1", "audio_out_2", "latency", "enabled", "gain_reduction" })
        EXPECT_TRUE (port (symbol).isNotEmpty()) << symbol;

    // One control port per parameter, named by its ID; Bypass a toggle, off by default.
    for (const auto* id : ParameterIds::all)
        EXPECT_TRUE (port (id).contains ("Minimum:")) << id;

    EXPECT_TRUE (port ("bypass").contains ("Properties:  http://lv2plug.in/ns/lv2core#toggled")) << port ("bypass");
    EXPECT_TRUE (port ("bypass").contains ("Default:     0.000000")) << port ("bypass");
    EXPECT_TRUE (port ("bypass").contains ("Name:        Bypass")) << port ("bypass");

    // The host's bypass: the enabled port, on by default.
    EXPECT_TRUE (port ("enabled").contains ("Designation: http://lv2plug.in/ns/lv2core#enabled")) << port ("enabled");
    EXPECT_TRUE (port ("enabled").contains ("Default:     1.000000")) << port ("enabled");

    // The gain reduction: the last port, so that sessions' port indices stay; an output on the
    // needle's scale, with no property that would make a host hide it or show it as a number.
    EXPECT_TRUE (info.contains ("Port 13:\n\t\tType:        http://lv2plug.in/ns/lv2core#ControlPort\n\t\t             http://lv2plug.in/ns/lv2core#OutputPort\n\t\tSymbol:      gain_reduction\n"))
        << info;
    EXPECT_FALSE (info.contains ("Port 14:")) << info;
    EXPECT_TRUE (port ("gain_reduction").contains ("Name:        Gain Reduction")) << port ("gain_reduction");
    EXPECT_TRUE (port ("gain_reduction").contains ("Minimum:     0.000000\n\t\tMaximum:     20.000000\n")) << port ("gain_reduction");
    EXPECT_FALSE (port ("gain_reduction").contains ("Properties:")) << port ("gain_reduction");
}

TEST (Lv2Description, ControlPortsHaveTheVst3ModulesNamesRangesDefaultsAndUnitsOnce)
{
    auto vst3 = loadBuiltBundle (sampleRateHz, 512);
    ASSERT_NE (vst3, nullptr);

    const BundleWorld bundle;
    auto* world = bundle.world;
    const auto* plugin = bundle.plugin;
    ASSERT_NE (plugin, nullptr);

    LilvNode* unit = lilv_new_uri (world, "http://lv2plug.in/ns/extensions/units#unit");
    LilvNode* toggled = lilv_new_uri (world, "http://lv2plug.in/ns/lv2core#toggled");

    for (size_t i = 0; i < ParameterIds::all.size(); ++i)
    {
        const auto* id = ParameterIds::all[i];
        SCOPED_TRACE (id);
        LilvNode* symbol = lilv_new_string (world, id);
        const auto* port = lilv_plugin_get_port_by_symbol (plugin, symbol);
        lilv_node_free (symbol);
        ASSERT_NE (port, nullptr);

        // The host's order: after the four audio ports, in the parameters' order.
        EXPECT_EQ (lilv_port_get_index (plugin, port), 4u + i);

        auto* fromVst3 = hostkit::findParameter (*vst3, id);
        const auto vst3Name = fromVst3->getName (64);
        LilvNode* name = lilv_port_get_name (plugin, port);
        const juce::String lv2Name (lilv_node_as_string (name));
        lilv_node_free (name);

        LilvNode *defaultValue = nullptr, *minimum = nullptr, *maximum = nullptr;
        lilv_port_get_range (plugin, port, &defaultValue, &minimum, &maximum);
        const auto isBypass = juce::String (id) == ParameterIds::bypass;
        const auto vst3Number = [&] (float normalised) { return isBypass ? normalised : fromVst3->getText (normalised, 32).getFloatValue(); };

        EXPECT_FLOAT_EQ (lilv_node_as_float (minimum), vst3Number (0.0f));
        EXPECT_FLOAT_EQ (lilv_node_as_float (maximum), vst3Number (1.0f));
        EXPECT_FLOAT_EQ (lilv_node_as_float (defaultValue), vst3Number (fromVst3->getDefaultValue()));
        EXPECT_EQ (lilv_port_has_property (plugin, port, toggled), isBypass);

        // The unit the VST3 name gives in brackets is the port's unit, and only there.
        LilvNodes* units = lilv_port_get_value (plugin, port, unit);
        const auto lv2Unit = units != nullptr && lilv_nodes_size (units) > 0 ? juce::String (lilv_node_as_uri (lilv_nodes_get_first (units))) : juce::String();
        const auto expectedUnit = vst3Name.endsWith ("(dB)") ? "http://lv2plug.in/ns/extensions/units#db"
                                : vst3Name.endsWith ("(ms)") ? "http://lv2plug.in/ns/extensions/units#ms"
                                                             : "";
        EXPECT_EQ (lv2Unit, expectedUnit);
        EXPECT_EQ (lv2Name, vst3Name.upToFirstOccurrenceOf (" (", false, false));
        EXPECT_FALSE (lv2Name.containsChar ('(')) << lv2Name;

        lilv_nodes_free (units);
        lilv_node_free (defaultValue);
        lilv_node_free (minimum);
        lilv_node_free (maximum);
    }

    // The gain reduction is in decibels, as the needle shows it.
    LilvNode* grSymbol = lilv_new_string (world, "gain_reduction");
    const auto* grPort = lilv_plugin_get_port_by_symbol (plugin, grSymbol);
    lilv_node_free (grSymbol);
    ASSERT_NE (grPort, nullptr);
    LilvNodes* grUnits = lilv_port_get_value (plugin, grPort, unit);
    ASSERT_NE (grUnits, nullptr);
    EXPECT_STREQ (lilv_node_as_uri (lilv_nodes_get_first (grUnits)), "http://lv2plug.in/ns/extensions/units#db");
    lilv_nodes_free (grUnits);

    for (auto* node : { unit, toggled })
        lilv_node_free (node);
}

namespace
{
    /** A URID map of the test's own, for lilv and for plug-ins run without JUCE's hosting. */
    struct UridMap
    {
        LV2_URID map (const char* uri)
        {
            const auto found = std::find (uris.begin(), uris.end(), uri);

            if (found != uris.end())
                return (LV2_URID) (found - uris.begin() + 1);

            uris.push_back (uri);
            return (LV2_URID) uris.size();
        }

        std::vector<std::string> uris;
        LV2_URID_Map feature { this, [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridMap*> (h)->map (uri); } };

        UridMap() = default;
        JUCE_DECLARE_NON_COPYABLE (UridMap)
    };

    /** The factory presets as the editor's menu sets them, in its order: the test's own figures. */
    struct FactoryPreset
    {
        const char* name;
        const char* uri;              // what hosts keep in sessions and preset lists: never to change
        std::array<float, 6> values;  // threshold, ratio, attack, release, makeup, mix
    };

    // clang-format off
    const FactoryPreset factoryPresets[] = {
        { "Default",         "urn:vorn-audio:tarsel-opto:preset:default",         { -18.0f, 4.0f, 10.0f, 250.0f, 0.0f, 1.0f } },
        { "Vocal tarsel",    "urn:vorn-audio:tarsel-opto:preset:vocal-tarsel",    { -22.0f, 3.0f, 18.0f, 450.0f, 3.0f, 1.0f } },
        { "Gentle bus",      "urn:vorn-audio:tarsel-opto:preset:gentle-bus",      { -12.0f, 2.0f, 35.0f, 600.0f, 1.0f, 1.0f } },
        { "Parallel weight", "urn:vorn-audio:tarsel-opto:preset:parallel-weight", { -28.0f, 6.0f,  5.0f, 180.0f, 5.0f, 0.5f } },
    };
    // clang-format on

    /** Settings as settingsText writes them: the six values of a preset and a bypass. */
    juce::String settingsText (const std::array<float, 6>& values, int bypass)
    {
        juce::StringArray texts;

        for (size_t i = 0; i < values.size(); ++i)
            texts.add (juce::String (ParameterIds::knobs[i]) + "=" + juce::String (values[i]));

        texts.add ("bypass=" + juce::String (bypass));
        return texts.joinIntoString (" ");
    }
}

// The bundle publishes the four factory presets as LV2 presets, as lilv (which Ardour, Audacity,
// jalv, Qtractor and JUCE's hosting read presets with) finds them: each under its URI, with the
// menu's name as its label and the six knobs' values, and nothing else: no Bypass or enable port,
// which a preset must leave as it is, and no state, which would set Bypass too.
TEST (Lv2Description, TheFactoryPresetsAreTheKnobsValuesUnderUrisThatNeverChange)
{
    const BundleWorld bundle;
    auto* world = bundle.world;
    const auto* plugin = bundle.plugin;
    ASSERT_NE (plugin, nullptr);

    LilvNode* presetClass = lilv_new_uri (world, "http://lv2plug.in/ns/ext/presets#Preset");
    LilvNode* label = lilv_new_uri (world, "http://www.w3.org/2000/01/rdf-schema#label");
    LilvNodes* related = lilv_plugin_get_related (plugin, presetClass);
    UridMap map;
    juce::StringArray found;

    LILV_FOREACH (nodes, i, related)
    {
        const auto* preset = lilv_nodes_get (related, i);
        const juce::String uri (lilv_node_as_uri (preset));
        SCOPED_TRACE (uri);
        found.add (uri);
        const auto expected = std::find_if (std::begin (factoryPresets), std::end (factoryPresets),
                                            [&] (const FactoryPreset& p) { return uri == p.uri; });
        ASSERT_NE (expected, std::end (factoryPresets));

        // What a host does when the preset is chosen: load its file, read its values.
        EXPECT_GE (lilv_world_load_resource (world, preset), 0);
        LilvNode* name = lilv_world_get (world, preset, label, nullptr);
        ASSERT_NE (name, nullptr);
        EXPECT_STREQ (lilv_node_as_string (name), expected->name);
        lilv_node_free (name);

        LilvState* state = lilv_state_new_from_world (world, &map.feature, preset);
        ASSERT_NE (state, nullptr);
        EXPECT_EQ (lilv_state_get_num_properties (state), 0u) << "a preset of port values only";

        std::vector<std::pair<std::string, float>> values;
        lilv_state_emit_port_values (
            state, [] (const char* symbol, void* user, const void* value, uint32_t size, uint32_t) {
                auto& list = *static_cast<std::vector<std::pair<std::string, float>>*> (user);
                list.emplace_back (symbol, size == sizeof (float) ? *static_cast<const float*> (value) : -1.0e9f);
            },
            &values);
        lilv_state_free (state);

        ASSERT_EQ (values.size(), 6u);

        for (size_t k = 0; k < 6; ++k)
        {
            const auto at = std::find_if (values.begin(), values.end(), [k] (const auto& v) { return v.first == ParameterIds::knobs[k]; });
            ASSERT_NE (at, values.end()) << ParameterIds::knobs[k];
            EXPECT_EQ (at->second, expected->values[k]) << ParameterIds::knobs[k];
        }
    }

    EXPECT_EQ (found.size(), 4) << found.joinIntoString (" ");

    lilv_nodes_free (related);

    for (auto* node : { presetClass, label })
        lilv_node_free (node);
}

namespace
{
    /** The settings the plug-in itself runs on, as it stores them in the state an LV2 host saves
        (its state blob, beside the host's control ports), in settingsText's form.
    */
    juce::String ownSettingsText (juce::AudioProcessor& lv2)
    {
        juce::MemoryBlock saved;
        lv2.getStateInformation (saved);
        const auto encoded = saved.toString().fromFirstOccurrenceOf (juce::String (pluginUri) + ":StateString>", false, false).fromFirstOccurrenceOf ("\"", false, false).upToFirstOccurrenceOf ("\"", false, false);
        juce::MemoryBlock blob;

        if (! blob.fromBase64Encoding (encoded))
            return "no state blob in: " + saved.toString();

        const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());

        if (xml == nullptr)
            return "no state blob in: " + saved.toString();

        juce::StringArray texts;

        for (const auto* id : ParameterIds::all)
            if (const auto* param = xml->getChildByAttribute ("id", id))
                texts.add (juce::String (id) + "=" + juce::String (param->getDoubleAttribute ("value")));

        return texts.joinIntoString (" ");
    }
}

// An LV2 host's own preset menu (JUCE's hosting lists LV2 presets as its programs) offers the four
// factory presets; choosing one gives the plug-in the editor's six values, as the host shows them
// and as the plug-in itself then runs on and stores them, and leaves Bypass as it was, on or off.
TEST_F (Lv2Plugin, EachFactoryPresetIsAHostProgramThatSetsTheSixValuesAndLeavesBypassAlone)
{
    juce::StringArray programs;

    for (int i = 0; i < lv2->getNumPrograms(); ++i)
        programs.add (lv2->getProgramName (i));

    programs.sort (false);
    EXPECT_EQ (programs.joinIntoString ("|"), "Default|Gentle bus|Parallel weight|Vocal tarsel");

    for (const auto bypass : { 0, 1 })
    {
        for (const auto& preset : factoryPresets)
        {
            SCOPED_TRACE (juce::String (preset.name) + ", bypass " + juce::String (bypass));
            auto instance = loadBuiltLv2 (sampleRateHz, 512);
            ASSERT_NE (instance, nullptr);
            instance->prepareToPlay (sampleRateHz, 512);

            // Every setting away from every preset first, as the plug-in runs on it.
            for (const auto& [id, text] : storedSettings)
                setParameter (*instance, id, juce::String (id) == ParameterIds::bypass ? juce::String (bypass) : juce::String (text));

            runOneBlock (*instance);
            ASSERT_EQ (ownSettingsText (*instance), juce::String ("threshold=-33.5 ratio=8.25 attack=3 release=900 makeup=4.5 mix=0.75 bypass=") + juce::String (bypass));

            int program = -1;

            for (int i = 0; i < instance->getNumPrograms(); ++i)
                if (instance->getProgramName (i) == preset.name)
                    program = i;

            ASSERT_GE (program, 0);
            instance->setCurrentProgram (program);
            runOneBlock (*instance);

            const auto expected = settingsText (preset.values, bypass);
            EXPECT_EQ (settingsText (*instance), expected) << "as the host shows it";
            EXPECT_EQ (ownSettingsText (*instance), expected) << "as the plug-in runs on it";
            instance->releaseResources();
        }
    }
}

//==================================================================================================
// A host may hand the plug-in the same memory for inputs and outputs, in place or crossed: the
// samples are those of separate buffers, whatever the sharing. Driven through the plug-in's own
// descriptor, since JUCE's LV2 hosting chooses its buffers itself.
TEST (Lv2Buffers, InputsAndOutputsMayShareMemoryInAnyWay)
{
    juce::DynamicLibrary library;
    const auto binary = juce::File (TARSEL_LV2_BUNDLE).getChildFile ("vorn-tarsel-opto.so");
    ASSERT_TRUE (library.open (binary.getFullPathName())) << binary.getFullPathName();
    using DescriptorFunction = const LV2_Descriptor* (*) (uint32_t);
    const auto* descriptor = reinterpret_cast<DescriptorFunction> (library.getFunction ("lv2_descriptor")) (0);
    ASSERT_NE (descriptor, nullptr);

    UridMap map;
    const LV2_Feature mapFeature { LV2_URID__map, &map.feature };
    const LV2_Feature* features[] = { &mapFeature, nullptr };

    constexpr int numFrames = 4096;
    const auto input = programMaterial();

    // Settings that compress hard, so that a channel read after it was written shows.
    const float settings[] = { -40.0f, 10.0f, 1.0f, 60.0f, 12.0f, 1.0f, 0.0f };
    float enabled = 1.0f, latency = 0.0f;

    /** Runs a block of the material with the ports connected to the buffers chosen, which may be
        the same; returns the two outputs.
    */
    const auto render = [&] (auto&& connect) {
        auto* handle = descriptor->instantiate (descriptor, sampleRateHz, TARSEL_LV2_BUNDLE, features);
        EXPECT_NE (handle, nullptr);
        std::vector<float> a (input.getReadPointer (0), input.getReadPointer (0) + numFrames);
        std::vector<float> b (input.getReadPointer (1), input.getReadPointer (1) + numFrames);
        std::vector<float> c (numFrames, 0.0f), d (numFrames, 0.0f);

        for (uint32_t i = 0; i < 7; ++i)
            descriptor->connect_port (handle, 4 + i, const_cast<float*> (&settings[i]));

        descriptor->connect_port (handle, 11, &enabled);
        descriptor->connect_port (handle, 12, &latency);
        const auto ports = connect (a.data(), b.data(), c.data(), d.data());
        descriptor->activate (handle);

        // As hosts do, the ports are connected again for each cycle, here further along.
        for (int start = 0; start < numFrames; start += numFrames / 4)
        {
            for (uint32_t port = 0; port < 4; ++port)
                descriptor->connect_port (handle, port, ports[port] + start);

            descriptor->run (handle, numFrames / 4);
        }

        const auto* out1 = ports[2];
        const auto* out2 = ports[3];

        std::vector<std::vector<float>> outputs { std::vector<float> (out1, out1 + numFrames), std::vector<float> (out2, out2 + numFrames) };
        descriptor->deactivate (handle);
        descriptor->cleanup (handle);
        return outputs;
    };

    using Ports = std::array<float*, 4>;
    const auto separate = render ([] (float* a, float* b, float* c, float* d) { return Ports { a, b, c, d }; });

    const std::pair<const char*, std::function<Ports (float*, float*, float*, float*)>> sharings[] = {
        { "in place", [] (float* a, float* b, float*, float*) { return Ports { a, b, a, b }; } },
        { "crossed", [] (float* a, float* b, float*, float*) { return Ports { a, b, b, a }; } },
        { "left in place, right apart", [] (float* a, float* b, float*, float* d) { return Ports { a, b, a, d }; } },
        { "right output on the left input", [] (float* a, float* b, float* c, float*) { return Ports { a, b, c, a }; } },
    };

    for (const auto& [name, connect] : sharings)
        EXPECT_EQ (render (connect), separate) << name;

    EXPECT_NE (separate[0], std::vector<float> (input.getReadPointer (0), input.getReadPointer (0) + numFrames));
}

//==================================================================================================
namespace
{
    /** The built LV2 plug-in as a bare LV2 host runs it, through lilv: instantiated with the
        largest block length the test announces, its controls at their defaults unless set, audio
        from and to the test's own buffers.
    */
    struct BareLv2Host
    {
        explicit BareLv2Host (std::int32_t announcedMaxBlock) : maxBlock (announcedMaxBlock)
        {
            if (plugin == nullptr)
                return;

            controls.resize (lilv_plugin_get_num_ports (plugin));
            lilv_plugin_get_port_ranges_float (plugin, nullptr, nullptr, controls.data());

            const LV2_Options_Option options[] = {
                { LV2_OPTIONS_INSTANCE, 0, uridMap.map (LV2_BUF_SIZE__maxBlockLength), sizeof (std::int32_t), uridMap.map (LV2_ATOM__Int), &maxBlock },
                { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
            };
            const LV2_Feature mapFeature { LV2_URID__map, &uridMap.feature };
            const LV2_Feature optionsFeature { LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (options) };
            const LV2_Feature* features[] = { &mapFeature, &optionsFeature, nullptr };

            instance = lilv_plugin_instantiate (plugin, sampleRateHz, features);

            if (instance == nullptr)
                return;

            for (uint32_t port = 0; port < controls.size(); ++port)
                if (isControl (port))
                    lilv_instance_connect_port (instance, port, &controls[port]);

            lilv_instance_activate (instance);
        }

        ~BareLv2Host()
        {
            if (instance != nullptr)
            {
                lilv_instance_deactivate (instance);
                lilv_instance_free (instance);
            }
        }

        void set (const char* symbol, float value) { controls[portOf (symbol)] = value; }

        /** What the plug-in last wrote to an output control port. */
        float get (const char* symbol) { return controls[portOf (symbol)]; }

        /** Runs one block of the host's own length in place: left and right in, then out. */
        void run (float* left, float* right, uint32_t numFrames)
        {
            lilv_instance_connect_port (instance, portOf ("audio_in_1"), left);
            lilv_instance_connect_port (instance, portOf ("audio_in_2"), right);
            lilv_instance_connect_port (instance, portOf ("audio_out_1"), left);
            lilv_instance_connect_port (instance, portOf ("audio_out_2"), right);
            lilv_instance_run (instance, numFrames);
        }

        uint32_t portOf (const char* symbol)
        {
            LilvNode* node = lilv_new_string (world, symbol);
            const auto* port = lilv_plugin_get_port_by_symbol (plugin, node);
            lilv_node_free (node);
            return lilv_port_get_index (plugin, port);
        }

        bool isControl (uint32_t port)
        {
            LilvNode* controlClass = lilv_new_uri (world, LV2_CORE__ControlPort);
            const auto result = lilv_port_is_a (plugin, lilv_plugin_get_port_by_index (plugin, port), controlClass);
            lilv_node_free (controlClass);
            return result;
        }

        std::int32_t maxBlock;
        const BundleWorld bundle;  // outlives the instance
        LilvWorld* const world = bundle.world;
        const LilvPlugin* const plugin = bundle.plugin;
        LilvInstance* instance = nullptr;
        std::vector<float> controls;  // every port's value; the audio ports' go unused
        UridMap uridMap;
    };

    /** Runs the program material through a bare host in blocks of a length and returns it. */
    juce::AudioBuffer<float> runInBlocks (BareLv2Host& host, int blockLength)
    {
        auto audio = programMaterial();
        host.set ("threshold", -30.0f);
        host.set ("ratio", 6.0f);

        for (int start = 0; start < audio.getNumSamples(); start += blockLength)
        {
            const auto numFrames = juce::jmin (blockLength, audio.getNumSamples() - start);
            host.run (audio.getWritePointer (0, start), audio.getWritePointer (1, start), (uint32_t) numFrames);
        }

        return audio;
    }

    int countDifferences (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        int count = 0;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < a.getNumSamples(); ++i)
                if (! (a.getSample (ch, i) == b.getSample (ch, i)) && count++ == 0)
                    ADD_FAILURE() << "first difference at frame " << i << ", channel " << ch << ": "
                                  << a.getSample (ch, i) << " against " << b.getSample (ch, i);

        return count;
    }
}

// A host may run a block longer than the largest it announced (some do at the end of a loop or an
// export). The plug-in runs it in parts of the announced length, whole: every frame the same as
// the same audio in announced blocks.
TEST (Lv2Blocks, ABlockLongerThanAnnouncedIsProcessedWhole)
{
    constexpr int announced = 64;
    BareLv2Host inParts (announced), inAnnounced (announced);
    ASSERT_NE (inParts.instance, nullptr);
    ASSERT_NE (inAnnounced.instance, nullptr);

    const auto longBlocks = runInBlocks (inParts, 15 * announced);  // parts fall on the same frames
    const auto announcedBlocks = runInBlocks (inAnnounced, announced);
    EXPECT_EQ (countDifferences (longBlocks, announcedBlocks), 0);
    EXPECT_LT (announcedBlocks.getMagnitude (0, announcedBlocks.getNumSamples()), programMaterial().getMagnitude (0, announcedBlocks.getNumSamples()))
        << "not compressed";
}

// The gain-reduction port, which hosts show as a meter on their generic views, reads what the
// editor's needle reads after each block: the soft-knee curve at the level the detector holds. A
// steady sine of a peak level settles there; the reduction is that of the gain computer, not
// scaled by the mix or a bypass, so the meter keeps showing what the compressor would do, as the
// needle does. Attack 1 ms and release 2 s, so that the detector holds a sine's peak closely.
TEST (Lv2Meter, TheGainReductionPortReadsTheSoftKneeCurveOfASteadySine)
{
    // The detector charges towards each of the sine's peaks for 1 ms and lets go for 2 s: it holds
    // a level up to 1 % under the peak (0.09 dB; 0.04 dB measured), which gives up to that times
    // the slope less reduction than the curve at the peak.
    constexpr float toleranceDb = 0.1f;

    struct Case
    {
        const char* name;
        float thresholdDb, ratio, peakDb;
        float bypass, enabled, mix;
        float expectedDb;  // the curve: slope (1 - 1/ratio) times the overshoot, and in the 6 dB knee slope (over + 3)^2 / 12
    };

    const auto silent = -1000.0f;

    // clang-format off
    const Case cases[] = {
        { "24 dB over at 4:1",                 -30.0f,  4.0f,  -6.0f, 0.0f, 1.0f, 1.0f, 0.75f * 24.0f },
        { "18 dB over at 12:1",                -40.0f, 12.0f, -22.0f, 0.0f, 1.0f, 1.0f, 18.0f * 11.0f / 12.0f },
        { "in the knee, 1.5 dB over at 2:1",   -20.0f,  2.0f, -18.5f, 0.0f, 1.0f, 1.0f, 0.5f * 4.5f * 4.5f / 12.0f },
        { "under the knee",                    -18.0f,  4.0f, -24.0f, 0.0f, 1.0f, 1.0f, 0.0f },
        { "silence",                           -48.0f, 12.0f, silent, 0.0f, 1.0f, 1.0f, 0.0f },
        { "beyond the needle's scale",         -48.0f, 12.0f,  -6.0f, 0.0f, 1.0f, 1.0f, 42.0f * 11.0f / 12.0f },
        { "bypassed by its own switch",        -30.0f,  4.0f,  -6.0f, 1.0f, 1.0f, 1.0f, 0.75f * 24.0f },
        { "bypassed by the host",              -30.0f,  4.0f,  -6.0f, 0.0f, 0.0f, 1.0f, 0.75f * 24.0f },
        { "dry mix",                           -30.0f,  4.0f,  -6.0f, 0.0f, 1.0f, 0.0f, 0.75f * 24.0f },
    };
    // clang-format on

    constexpr int blockLength = 512;
    constexpr int numBlocks = 2 * 48000 / blockLength;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        BareLv2Host host (blockLength);
        ASSERT_NE (host.instance, nullptr);
        host.set ("threshold", c.thresholdDb);
        host.set ("ratio", c.ratio);
        host.set ("attack", 1.0f);
        host.set ("release", 2000.0f);
        host.set ("mix", c.mix);
        host.set ("bypass", c.bypass);
        host.set ("enabled", c.enabled);
        host.set ("gain_reduction", -1.0f);  // not a value the plug-in writes

        const auto peak = c.peakDb <= silent ? 0.0f : std::pow (10.0f, c.peakDb / 20.0f);
        std::vector<float> left (blockLength), right (blockLength);

        for (int block = 0, frame = 0; block < numBlocks; ++block)
        {
            for (int i = 0; i < blockLength; ++i, ++frame)
                left[(size_t) i] = right[(size_t) i] = peak * std::sin (2.0f * juce::MathConstants<float>::pi * 1000.0f * (float) frame / (float) sampleRateHz);

            host.run (left.data(), right.data(), blockLength);
        }

        EXPECT_LE (host.get ("gain_reduction"), c.expectedDb) << "the curve at the peak is the most";
        EXPECT_NEAR (host.get ("gain_reduction"), c.expectedDb, toleranceDb);
    }
}

namespace
{
    /** Holds the process's address space to a gigabyte more than it has now, as a host on a small
        system or with a memory limit would be: an allocation beyond that fails.
    */
    struct AddressSpaceLimit
    {
        AddressSpaceLimit()
        {
            getrlimit (RLIMIT_AS, &before);
            const auto status = juce::File ("/proc/self/status").loadFileAsString();
            const auto inUseKiB = status.fromFirstOccurrenceOf ("VmSize:", false, false).trim().getLargeIntValue();
            auto limited = before;
            limited.rlim_cur = (rlim_t) (inUseKiB + 1024 * 1024) * 1024;
            applied = inUseKiB > 0 && setrlimit (RLIMIT_AS, &limited) == 0;
        }

        ~AddressSpaceLimit() { setrlimit (RLIMIT_AS, &before); }

        rlimit before {};
        bool applied = false;
    };
}

// Whatever a host announces as its largest block, it gets an instance that runs (never an
// exception thrown into a host written in C), and its memory stays bounded: a length beyond the
// plug-in's part length (16384 frames) is run in parts, as are blocks of any length.
TEST (Lv2Blocks, AnyAnnouncedBlockLengthGivesAWorkingInstance)
{
    BareLv2Host reference (4096);
    ASSERT_NE (reference.instance, nullptr);
    const auto expected = runInBlocks (reference, 4096);

    for (const auto announced : { std::numeric_limits<std::int32_t>::max(), 1 << 24, 0, -1 })
    {
        SCOPED_TRACE (announced);
        std::unique_ptr<BareLv2Host> host;
        {
            // A work buffer of the announced length would be 16 GiB.
            AddressSpaceLimit limit;
            ASSERT_TRUE (limit.applied);
            host = std::make_unique<BareLv2Host> (announced);
        }
        ASSERT_NE (host->instance, nullptr);
        EXPECT_EQ (countDifferences (runInBlocks (*host, 4096), expected), 0);
    }
}
