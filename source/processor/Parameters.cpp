// The seven automatable parameters, in the order the host lists them.
#include "Tarsel.h"

#include "ParameterIds.h"

#include <cmath>
#include <string>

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

    // The framework's parser adds up an exponent's digits in an int, which overflows on a long run
    // of them and then reads "1e4294967297" as 10. Past four significant digits every exponent
    // means zero or infinity, so a longer run is read as 9999.
    juce::String withShortExponents (const juce::String& text)
    {
        const auto utf8 = text.toStdString();
        std::string result;
        result.reserve (utf8.size());

        for (size_t i = 0; i < utf8.size();)
        {
            const auto c = utf8[i++];
            result += c;

            if (c != 'e' && c != 'E')
                continue;

            if (i < utf8.size() && (utf8[i] == '+' || utf8[i] == '-'))
                result += utf8[i++];

            const auto start = i;

            while (i < utf8.size() && utf8[i] == '0')
                ++i;

            const auto significant = i;

            while (i < utf8.size() && utf8[i] >= '0' && utf8[i] <= '9')
                ++i;

            result += i - significant > 4 ? std::string ("9999") : utf8.substr (start, i - start);
        }

        return juce::String::fromUTF8 (result.data(), (int) result.size());
    }
}

float Tarsel::parameterValueFromText (const juce::String& text)
{
    // The framework's parser also accepts "nan", which no clamp removes and which would then be
    // saved, shown and automated; it counts as 0, like any other text that is not a number.
    const auto value = withShortExponents (text).getFloatValue();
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
