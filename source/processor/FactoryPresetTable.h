// The four factory presets, each a name and the six knob values it sets: the editor's preset menu
// applies them, and the LV2 bundle's description publishes them as the plug-in's presets.
#pragma once

#include "ParameterTable.h"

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
}
