// How text becomes a parameter value: what a musician types into a value box or a host's field,
// and what a stored state holds.
#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace ParameterText
{
    /** The unit a knob's value is in, which decides the units typed text may carry. */
    enum class Unit
    {
        decibels,
        ratio,
        milliseconds,  // "ms" or no unit; "s" for seconds
        fraction       // a plain number; "%" for a percentage
    };

    /** A typed value in the knob's own unit, not yet clamped, or nothing when the text does not
        start with a number or goes on with a unit the knob does not measure in. The units read,
        in any letter case, are "dB" for levels, ":1" for the ratio, "ms" and "s" for times and
        "%" for the mix; no unit means the knob's own. Spaces around the number and the unit, a
        leading "+" and a decimal comma in text without a point are all read.
    */
    std::optional<float> readTyped (const juce::String& text, Unit unit);

    /** A value as a stored state holds it: a decimal number, and 0 for anything that is not one. */
    float readStored (const juce::String& text);
}
