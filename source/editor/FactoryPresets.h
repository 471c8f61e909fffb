// The four factory presets of the preset menu and how one is applied.
#pragma once

#include "../processor/ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace FactoryPresets
{
    struct Preset
    {
        const char* name;
        // In the knobs' order and the parameters' own units: threshold dB, ratio, attack ms,
        // release ms, makeup dB, mix fraction.
        std::array<float, ParameterTable::numKnobs> values;
    };

    /** One row per menu item: item ID n is row n - 1. */
    inline constexpr std::array<Preset, 4> factoryPresets { {
        // clang-format off
        { "Default",         ParameterTable::knobDefaults() },
        { "Vocal tarsel",    { -22.0f, 3.0f, 18.0f, 450.0f, 3.0f, 1.0f } },
        { "Gentle bus",      { -12.0f, 2.0f, 35.0f, 600.0f, 1.0f, 1.0f } },
        { "Parallel weight", { -28.0f, 6.0f,  5.0f, 180.0f, 5.0f, 0.5f } },
        // clang-format on
    } };

    /** The menu's item texts, in item ID order from 1. */
    juce::StringArray names();

    /** The menu item ID of the preset whose six values equal these (on the parameters' grid), or
        0 when none does.
    */
    int itemIdMatching (const std::array<float, ParameterTable::numKnobs>& values);

    /** Sets the knob parameters to the preset of a menu item ID, one host gesture each, and
        leaves bypass alone. An ID outside 1 to 4 (0: nothing selected) changes nothing.
    */
    void apply (juce::AudioProcessorValueTreeState&, int itemId);
}
