// The four factory presets of the preset menu and how one is applied.
#include "FactoryPresets.h"

#include "../processor/ParameterIds.h"

namespace FactoryPresets
{
    juce::StringArray names()
    {
        juce::StringArray result;

        for (const auto& preset : factoryPresets)
            result.add (preset.name);

        return result;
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
