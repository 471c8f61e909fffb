// The plug-in's window: a hardware faceplate with six knobs, a bypass switch, the preset bar, a
// gain-reduction needle meter and level readouts.
#pragma once

#include "Knob.h"
#include "../look/Look.h"
#include "../processor/Tarsel.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

class Editor final : public juce::AudioProcessorEditor,
                     public juce::Timer
{
public:
    explicit Editor (Tarsel&);
    ~Editor() override;

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

private:
    Tarsel& processorRef;
    vornhardware::Look look;
    juce::Image faceplate;

    std::array<Knob, 6> knobs;
    std::array<juce::Label, 6> knobLabels;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>> knobAttachments;

    juce::ToggleButton bypassButton { "BYPASS" };
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> bypassAttachment;

    juce::ComboBox presetBox;
    juce::TextButton saveButton { "SAVE" };
    juce::TextButton loadButton { "LOAD" };
    std::unique_ptr<juce::FileChooser> chooser;

    juce::TooltipWindow tooltipWindow { this, 650 };

    // Written and read on the message thread only: by the timer and by paint.
    float displayGainReductionDb = 0.0f;
    float displayInputPeak = 0.0f;
    float displayOutputPeak = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Editor)
};
