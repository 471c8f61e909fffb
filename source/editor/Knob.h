// A rotary knob that turns ten times finer while Shift is held during a drag, turns by keys in
// steps of its travel, and tells a screen reader its name, meaning and value.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

/** Apart from Shift-drags and keys this is the framework's slider with all its defaults: the knob
    passes every mouse event on unchanged, except that while Shift is held only a tenth of the
    pointer's movement reaches the slider. The slider sees a pointer that moves continuously, so
    pressing or releasing Shift in the middle of a drag never makes the value jump.

    Keys turn it by shares of its travel in its own mapping (a skewed range turns as the knob's
    pointer does): the arrows by arrowTravel, with Shift by fineArrowTravel, Page Up and Page Down
    (or Ctrl with an arrow) by pageTravel, Home and End to the ends. Each press that moves the value
    is one change gesture; a share too small for the value's grid moves it by one step of the grid.

    The knob keeps the keyboard with its value box while the box is open (see globalFocusChanged),
    and takes it back when the box closes with Return or Escape.

    A screen reader reads the knob as a slider by its title (setTitle), its description and help
    text, with the value as its box shows it; the value box open for typing is titled after it.
*/
class Knob final : public juce::Slider,
                   private juce::FocusChangeListener
{
public:
    static constexpr float fineDragFactor = 0.1f;

    static constexpr double arrowTravel = 0.01;
    static constexpr double fineArrowTravel = arrowTravel * fineDragFactor;  // as a Shift-drag is finer
    static constexpr double pageTravel = 0.1;

    Knob();
    ~Knob() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void modifierKeysChanged (const juce::ModifierKeys&) override;

    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;

    /** What a key does to a knob: a move by a share of its travel (up when positive), or to an end. */
    struct Turn
    {
        enum class Kind
        {
            by,
            toStart,
            toEnd
        };

        Kind kind = Kind::by;
        double travel = 0.0;
    };

    /** The turn a key asks for, if it is one of the knob's keys. */
    static std::optional<Turn> turnFor (const juce::KeyPress&);

    /** The value the knob takes for a turn from where it is. */
    double valueAfter (Turn);

private:
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
    void childrenChanged() override;

    /** The slider's value box, which the framework makes anew when the look changes. */
    juce::Label* valueBox() const;

    /** The text editor of the value box while it is open for typing, otherwise null. */
    juce::TextEditor* openValueBox() const;

    void globalFocusChanged (juce::Component* focusedComponent) override;
    void giveTheKeyboardBackToTheValueBox();
    void takeTheKeyboardBackFromTheValueBox();

    juce::Point<float> lastMousePosition;
    juce::Point<float> fineOffset;  // how far the slider's pointer lags behind the real one
    juce::Component::SafePointer<juce::Label> watchedValueBox;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};
