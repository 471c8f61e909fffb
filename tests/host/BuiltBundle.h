// The bundles this build produced, loaded as a host loads them, for every test that drives them.
#pragma once

#include <hostkit/PluginHost.h>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

/** A bundle this build produced, through JUCE's hosting for its format; null, with the reason
    reported, when it fails.
*/
inline std::unique_ptr<juce::AudioPluginInstance> loadBuilt (const char* bundlePath, double sampleRateHz, int blockSize)
{
    juce::String error;
    auto instance = hostkit::loadPlugin (juce::File (bundlePath), sampleRateHz, blockSize, error);
    EXPECT_NE (instance, nullptr) << error;
    return instance;
}

/** The built VST3 bundle. */
inline std::unique_ptr<juce::AudioPluginInstance> loadBuiltBundle (double sampleRateHz, int blockSize)
{
    return loadBuilt (TARSEL_BUNDLE, sampleRateHz, blockSize);
}

#ifdef TARSEL_LV2_BUNDLE
/** The built LV2 bundle. */
inline std::unique_ptr<juce::AudioPluginInstance> loadBuiltLv2 (double sampleRateHz, int blockSize)
{
    return loadBuilt (TARSEL_LV2_BUNDLE, sampleRateHz, blockSize);
}
#endif

/** Settings far from the defaults, as parameter IDs and the texts a host would type, for the tests
    that check a second instance restores what the first one stored.
*/
inline constexpr std::pair<const char*, const char*> storedSettings[] = {
    { "threshold", "-33.5" },
    { "ratio", "8.25" },
    { "attack", "3" },
    { "release", "900" },
    { "makeup", "4.5" },
    { "mix", "0.75" },
    { "bypass", "1" },
};

/** Every parameter's normalised value, in the host's order. */
inline std::vector<float> parameterValues (juce::AudioProcessor& plugin)
{
    std::vector<float> values;

    for (auto* parameter : plugin.getParameters())
        values.push_back (parameter->getValue());

    return values;
}
