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
        start with a number. Spaces around it, a leading "+", a decimal comma in text without a
        point and the unit in any letter case are all read.
    */
    std::optional<float> readTyped (const juce::String& text, Unit unit);

    /** A value as a stored state holds it: a decimal number, and 0 for anything that is not one. */
    float readStored (const juce::String& text);
}
