// The plug-in's window.
#pragma once

#include "../processor/Tarsel.h"

#include <juce_gui_basics/juce_gui_basics.h>

class Editor final : public juce::AudioProcessorEditor
{
public:
    explicit Editor (Tarsel&);
    ~Editor() override = default;

    void paint (juce::Graphics&) override;

private:
    Tarsel& processorRef;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Editor)
};
