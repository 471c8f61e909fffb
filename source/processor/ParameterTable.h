// The parameters, one row each: what the host lists, the range the engine holds each control to,
// where a fresh instance starts and what the "Default" preset sets. A range or default changes here
// only.
#pragma once

#include "ParameterText.h"

#include <array>
#include <cstddef>

namespace ParameterTable
{
    /** A knob's parameter, in its own units. */
    struct Knob
    {
        const char* id;
        const char* name;
        float minimum, maximum, defaultValue;
        float skew;                // the host's and the knob's travel: below 1 spreads the low end
        ParameterText::Unit unit;  // what typed text may be in
    };

    using Unit = ParameterText::Unit;

    /** Every knob's values lie on a grid of this step, which gives each two decimals. */
    inline constexpr float valueStep = 0.01f;

    // clang-format off
    inline constexpr Knob threshold { "threshold", "Threshold (dB)", -48.0f,    0.0f, -18.0f, 1.0f, Unit::decibels };
    inline constexpr Knob ratio     { "ratio",     "Ratio",            1.0f,   12.0f,   4.0f, 1.0f, Unit::ratio };
    inline constexpr Knob attack    { "attack",    "Attack (ms)",      1.0f,  100.0f,  10.0f, 0.4f, Unit::milliseconds };
    inline constexpr Knob release   { "release",   "Release (ms)",    50.0f, 2000.0f, 250.0f, 0.4f, Unit::milliseconds };
    inline constexpr Knob makeup    { "makeup",    "Makeup (dB)",    -12.0f,   24.0f,   0.0f, 1.0f, Unit::decibels };
    inline constexpr Knob mix       { "mix",       "Mix",              0.0f,    1.0f,   1.0f, 1.0f, Unit::fraction };
    // clang-format on

    /** The knobs in the order the host, the editor and the presets use. */
    inline constexpr std::array<Knob, 6> knobs { threshold, ratio, attack, release, makeup, mix };

    /** The switch, listed after the knobs; off by default. */
    struct Switch
    {
        const char* id;
        const char* name;
        bool defaultValue;
    };

    inline constexpr Switch bypass { "bypass", "Bypass", false };

    inline constexpr std::size_t numKnobs = knobs.size();

    /** Every knob at its default, in the knobs' order. */
    constexpr std::array<float, numKnobs> knobDefaults() noexcept
    {
        std::array<float, numKnobs> values {};

        for (std::size_t i = 0; i < numKnobs; ++i)
            values[i] = knobs[i].defaultValue;

        return values;
    }
}
