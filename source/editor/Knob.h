// A rotary knob that turns ten times finer while Shift is held during a drag.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Apart from Shift-drags this is the framework's slider with all its defaults: the knob passes
    every mouse event on unchanged, except that while Shift is held only a tenth of the pointer's
    movement reaches the slider. The slider sees a pointer that moves continuously, so pressing or
    releasing Shift in the middle of a drag never makes the value jump.

    The knob also keeps the keyboard with its value box while the box is open: see
    globalFocusChanged.
*/
class Knob final : public juce::Slider,
                   private juce::FocusChangeListener
{
public:
    static constexpr float fineDragFactor = 0.1f;

    Knob();
    ~Knob() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void modifierKeysChanged (const juce::ModifierKeys&) override;

private:
    /** The text editor of the value box while it is open for typing, otherwise null. */
    juce::TextEditor* openValueBox() const;

    void globalFocusChanged (juce::Component* focusedComponent) override;
    void giveTheKeyboardBackToTheValueBox();

    juce::Point<float> lastMousePosition;
    juce::Point<float> fineOffset;  // how far the slider's pointer lags behind the real one

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};
