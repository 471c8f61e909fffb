// The factory presets as the preset menu shows and applies them.
#pragma once

#include "../processor/FactoryPresetTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace FactoryPresets
{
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
