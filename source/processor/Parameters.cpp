// The seven automatable parameters, in the order the host lists them.
#include "Tarsel.h"

#include "ParameterIds.h"

#include <cmath>

namespace
{
    void addFloatParameter (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                            const char* id, const char* name,
                            float min, float max, float defaultValue, float skew)
    {
        // The 0.01 interval gives every value two decimals in the host and snaps it to that grid.
        // Typed text is read as the framework reads it, except that "nan" cannot get through.
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name,
                                                                 juce::NormalisableRange<float> (min, max, 0.01f, skew),
                                                                 defaultValue,
                                                                 juce::AudioParameterFloatAttributes()
                                                                     .withValueFromStringFunction (Tarsel::parameterValueFromText)));
    }
}

float Tarsel::parameterValueFromText (const juce::String& text)
{
    // The framework's parser also accepts "nan", which no clamp removes and which would then be
    // saved, shown and automated; it counts as 0, like any other text that is not a number.
    const auto value = text.getFloatValue();
    return std::isnan (value) ? 0.0f : value;
}

juce::AudioProcessorValueTreeState::ParameterLayout Tarsel::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    addFloatParameter (layout, ParameterIds::threshold, "Threshold (dB)", -48.0f,    0.0f, -18.0f, 1.0f);
    addFloatParameter (layout, ParameterIds::ratio,     "Ratio",            1.0f,   12.0f,   4.0f, 1.0f);
    addFloatParameter (layout, ParameterIds::attack,    "Attack (ms)",      1.0f,  100.0f,  10.0f, 0.4f);
    addFloatParameter (layout, ParameterIds::release,   "Release (ms)",    50.0f, 2000.0f, 250.0f, 0.4f);
    addFloatParameter (layout, ParameterIds::makeup,    "Makeup (dB)",    -12.0f,   24.0f,   0.0f, 1.0f);
    addFloatParameter (layout, ParameterIds::mix,       "Mix",              0.0f,    1.0f,   1.0f, 1.0f);

    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { ParameterIds::bypass, 1 }, "Bypass", false));

    return layout;
}
