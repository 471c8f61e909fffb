// The automatable parameters the host lists, made from the parameter table's rows.
#include "Tarsel.h"

#include "ParameterTable.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
    /** The framework's range with its own snapping to the grid and the ends, except that a value
        that is not a number, which would pass every clamp, becomes the bottom of the range: a host
        that sends one leaves the parameter where the engine already reads such a value, not
        holding a NaN that it would report, save and show.
    */
    juce::NormalisableRange<float> rangeOf (float minimum, float maximum, float interval, float skew)
    {
        auto snap = [interval] (float start, float end, float value) {
            if (std::isnan (value))
                return start;

            value = start + interval * std::floor ((value - start) / interval + 0.5f);
            return (value <= start || end <= start) ? start : (value >= end ? end : value);
        };

        // No mapping functions: the framework's skewed mapping stays in force.
        juce::NormalisableRange<float> range (minimum, maximum, {}, {}, std::move (snap));
        range.interval = interval;
        range.skew = skew;
        return range;
    }

    /** The framework's float parameter, reading typed text in its knob's units. Text without a
        number gives the parameter's current value, so a value box or a host that converts it
        changes nothing. What the parameter displays is the framework's own text.
    */
    class TypedFloatParameter final : public juce::AudioParameterFloat
    {
    public:
        // The grid's interval gives every value two decimals in the host and snaps it to the grid.
        explicit TypedFloatParameter (const ParameterTable::Knob& row)
            : juce::AudioParameterFloat (juce::ParameterID { row.id, 1 }, row.name,
                                         rangeOf (row.minimum, row.maximum, ParameterTable::valueStep, row.skew),
                                         row.defaultValue),
              unit (row.unit)
        {
        }

        float getValueForText (const juce::String& text) const override
        {
            if (const auto typed = ParameterText::readTyped (text, unit))
                return convertTo0to1 (*typed);

            return convertTo0to1 (get());
        }

        /** The framework's normalised value, convertTo0to1 (get()). A host asks for it around
            every change it makes (JUCE's VST3 client before it sets a value, the parameter set's
            listener after) and the framework maps the value anew each time, a power on a skewed
            range: the last mapping is kept, value and result as one atomic pair, so a value is
            mapped once however often it is asked for, from any thread.
        */
        float getValue() const override
        {
            const auto plain = get();
            const auto known = lastMapping.load (std::memory_order_relaxed);

            if ((std::uint32_t) (known >> 32) == bitsOf (plain))
                return floatOf ((std::uint32_t) known);

            const auto normalised = convertTo0to1 (plain);
            lastMapping.store (((std::uint64_t) bitsOf (plain) << 32) | bitsOf (normalised), std::memory_order_relaxed);
            return normalised;
        }

    private:
        static std::uint32_t bitsOf (float value) noexcept
        {
            std::uint32_t bits;
            std::memcpy (&bits, &value, sizeof (bits));
            return bits;
        }

        static float floatOf (std::uint32_t bits) noexcept
        {
            float value;
            std::memcpy (&value, &bits, sizeof (value));
            return value;
        }

        const ParameterText::Unit unit;

        // A value no parameter holds (a NaN's bits, which the range's snapping never gives) with
        // nothing, until the first mapping.
        mutable std::atomic<std::uint64_t> lastMapping { (std::uint64_t) 0x7fc00000 << 32 };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TypedFloatParameter)
    };

    /** The framework's switch, on a range that reads a value that is not a number as off, as the
        engine does. (What the host reads back is still the value it sent: the framework keeps it.)
    */
    class SwitchParameter final : public juce::AudioParameterBool
    {
    public:
        using juce::AudioParameterBool::AudioParameterBool;

        const juce::NormalisableRange<float>& getNormalisableRange() const override { return range; }

    private:
        const juce::NormalisableRange<float> range = rangeOf (0.0f, 1.0f, 1.0f, 1.0f);

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SwitchParameter)
    };
}

juce::AudioProcessorValueTreeState::ParameterLayout Tarsel::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& knob : ParameterTable::knobs)
        layout.add (std::make_unique<TypedFloatParameter> (knob));

    const auto& bypass = ParameterTable::bypass;
    layout.add (std::make_unique<SwitchParameter> (juce::ParameterID { bypass.id, 1 }, bypass.name, bypass.defaultValue));

    return layout;
}
