// The factory presets as the preset menu shows and applies them.
#include "FactoryPresets.h"

#include "../processor/ParameterIds.h"

#include <cmath>

namespace FactoryPresets
{
    juce::StringArray names()
    {
        juce::StringArray result;

        for (const auto& preset : factoryPresets)
            result.add (preset.name);

        return result;
    }

    int itemIdMatching (const std::array<float, ParameterTable::numKnobs>& values)
    {
        // Both lie on the grid, give or take the rounding of the skewed ranges: half a step apart
        // is another value.
        constexpr auto halfStep = ParameterTable::valueStep * 0.5f;

        for (size_t row = 0; row < factoryPresets.size(); ++row)
        {
            const auto& preset = factoryPresets[row].values;
            auto same = true;

            for (size_t i = 0; i < values.size() && same; ++i)
                same = std::abs (values[i] - preset[i]) < halfStep;

            if (same)
                return (int) row + 1;
        }

        return 0;
    }

    void apply (juce::AudioProcessorValueTreeState& apvts, int itemId)
    {
        if (itemId < 1 || itemId > (int) factoryPresets.size())
            return;

        const auto& values = factoryPresets[(size_t) (itemId - 1)].values;

        // As if the user had turned each knob: the host records six separate gestures.
        for (size_t i = 0; i < values.size(); ++i)
        {
            auto* parameter = apvts.getParameter (ParameterIds::knobs[i]);
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (values[i]));
            parameter->endChangeGesture();
        }
    }
}
