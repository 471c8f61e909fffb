// The automatable parameters the host lists, made from the parameter table's rows.
#include "Tarsel.h"

#include "ParameterTable.h"

namespace
{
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
                                         juce::NormalisableRange<float> (row.minimum, row.maximum, ParameterTable::valueStep, row.skew),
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

    private:
        const ParameterText::Unit unit;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TypedFloatParameter)
    };
}

juce::AudioProcessorValueTreeState::ParameterLayout Tarsel::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& knob : ParameterTable::knobs)
        layout.add (std::make_unique<TypedFloatParameter> (knob));

    const auto& bypass = ParameterTable::bypass;
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { bypass.id, 1 }, bypass.name, bypass.defaultValue));

    return layout;
}
