// A rotary knob that turns ten times finer while Shift is held during a drag.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Apart from Shift-drags this is the framework's slider with all its defaults: the knob passes
    every mouse event on unchanged, except that while Shift is held only a tenth of the pointer's
    movement reaches the slider. The slider sees a pointer that moves continuously, so pressing or
    releasing Shift in the middle of a drag never makes the value jump.
*/
class Knob final : public juce::Slider
{
public:
    static constexpr float fineDragFactor = 0.1f;

    Knob() = default;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void modifierKeysChanged (const juce::ModifierKeys&) override;

private:
    juce::Point<float> lastMousePosition;
    juce::Point<float> fineOffset;   // how far the slider's pointer lags behind the real one

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};
