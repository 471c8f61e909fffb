// The seven automatable parameters, in the order the host lists them.
#include "Tarsel.h"

#include "ParameterIds.h"
#include "ParameterText.h"

namespace
{
    /** The framework's float parameter, reading typed text in its knob's units. Text without a
        number gives the parameter's current value, so a value box or a host that converts it
        changes nothing. What the parameter displays is the framework's own text.
    */
    class TypedFloatParameter final : public juce::AudioParameterFloat
    {
    public:
        TypedFloatParameter (const char* id, const char* displayName, juce::NormalisableRange<float> valueRange,
                             float defaultValue, ParameterText::Unit typedUnit)
            : juce::AudioParameterFloat (juce::ParameterID { id, 1 }, displayName, valueRange, defaultValue),
              unit (typedUnit)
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

    void addFloatParameter (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                            const char* id, const char* name,
                            float min, float max, float defaultValue, float skew, ParameterText::Unit unit)
    {
        // The 0.01 interval gives every value two decimals in the host and snaps it to that grid.
        layout.add (std::make_unique<TypedFloatParameter> (id, name, juce::NormalisableRange<float> (min, max, 0.01f, skew),
                                                           defaultValue, unit));
    }
}

juce::AudioProcessorValueTreeState::ParameterLayout Tarsel::createParameterLayout()
{
    using Unit = ParameterText::Unit;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    addFloatParameter (layout, ParameterIds::threshold, "Threshold (dB)", -48.0f,    0.0f, -18.0f, 1.0f, Unit::decibels);
    addFloatParameter (layout, ParameterIds::ratio,     "Ratio",            1.0f,   12.0f,   4.0f, 1.0f, Unit::ratio);
    addFloatParameter (layout, ParameterIds::attack,    "Attack (ms)",      1.0f,  100.0f,  10.0f, 0.4f, Unit::milliseconds);
    addFloatParameter (layout, ParameterIds::release,   "Release (ms)",    50.0f, 2000.0f, 250.0f, 0.4f, Unit::milliseconds);
    addFloatParameter (layout, ParameterIds::makeup,    "Makeup (dB)",    -12.0f,   24.0f,   0.0f, 1.0f, Unit::decibels);
    addFloatParameter (layout, ParameterIds::mix,       "Mix",              0.0f,    1.0f,   1.0f, 1.0f, Unit::fraction);

    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { ParameterIds::bypass, 1 }, "Bypass", false));

    return layout;
}
