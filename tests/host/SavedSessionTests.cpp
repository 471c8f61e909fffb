// Projects saved with earlier builds: the component state a host stored, restored into the built
// bundle the way a host reopens a project. A change that breaks old sessions fails here first.
#include "BuiltBundle.h"

#include <gtest/gtest.h>

TEST (SavedSessions, AStoredHostStateRestoresEveryValue)
{
    // Saved with every control away from its default and the bypass on.
    const std::pair<const char*, const char*> expected[] = {
        { "threshold", "-27.50" },
        { "ratio", "5.50" },
        { "attack", "22.50" },
        { "release", "640.00" },
        { "makeup", "3.25" },
        { "mix", "0.75" },
        { "bypass", "On" },
    };

    juce::MemoryBlock stored;
    ASSERT_TRUE (juce::File (TARSEL_FIXTURES).getChildFile ("host-state.bin").loadFileAsData (stored));

    auto plugin = loadBuiltBundle (48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    hostkit::setComponentState (*plugin, stored);

    for (const auto& [id, text] : expected)
    {
        auto* parameter = hostkit::findParameter (*plugin, id);
        ASSERT_NE (parameter, nullptr) << id;
        EXPECT_EQ (parameter->getCurrentValueAsText(), text) << id;
    }

    // The restored bypass reaches the audio: once the crossfade has settled, the output is the dry
    // input.
    plugin->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;

    for (int b = 0; b < 94; ++b)
    {
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (block.getWritePointer (ch), 0.9f, 512);

        plugin->processBlock (block, midi);
    }

    EXPECT_EQ (block.getSample (0, 511), 0.9f);
    EXPECT_EQ (block.getSample (1, 511), 0.9f);
}
