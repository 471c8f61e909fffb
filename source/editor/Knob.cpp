// A rotary knob that turns ten times finer while Shift is held during a drag, turns by keys, and
// tells a screen reader what it is.
#include "Knob.h"

namespace
{
    bool pointerIsHidden()
    {
        for (const auto& source : juce::Desktop::getInstance().getMouseSources())
            if (source.isUnboundedMouseMovementEnabled())
                return true;

        return false;
    }

    /** The knob as a screen reader sees it: a slider with the knob's own title, description and
        help text (the framework's slider offers the mouse's tooltip as help), whose value is the
        value box's text and is set as one change gesture.
    */
    class KnobAccessibility final : public juce::AccessibilityHandler
    {
    public:
        explicit KnobAccessibility (juce::Slider& knob)
            : juce::AccessibilityHandler (knob, juce::AccessibilityRole::slider, {}, { std::make_unique<Value> (knob) })
        {
        }

    private:
        class Value final : public juce::AccessibilityValueInterface
        {
        public:
            explicit Value (juce::Slider& s) : slider (s) {}

            bool isReadOnly() const override { return false; }
            double getCurrentValue() const override { return slider.getValue(); }
            juce::String getCurrentValueAsString() const override { return slider.getTextFromValue (slider.getValue()); }

            void setValue (double newValue) override
            {
                const juce::Slider::ScopedDragNotification gesture (slider);
                slider.setValue (newValue, juce::sendNotificationSync);
            }

            void setValueAsString (const juce::String& text) override { setValue (slider.getValueFromText (text)); }

            AccessibleValueRange getRange() const override
            {
                return { { slider.getMinimum(), slider.getMaximum() }, slider.getInterval() };
            }

        private:
            juce::Slider& slider;

            JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Value)
        };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnobAccessibility)
    };
}

Knob::Knob()
{
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

Knob::~Knob()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
}

void Knob::mouseDown (const juce::MouseEvent& e)
{
    lastMousePosition = e.position;
    fineOffset = {};
    juce::Slider::mouseDown (e);
}

void Knob::mouseDrag (const juce::MouseEvent& e)
{
    const auto movement = e.position - lastMousePosition;
    lastMousePosition = e.position;

    if (e.mods.isShiftDown())
        fineOffset -= movement * (1.0f - fineDragFactor);

    juce::Slider::mouseDrag (e.withNewPosition (e.position + fineOffset));
}

void Knob::modifierKeysChanged (const juce::ModifierKeys& modifiers)
{
    const auto wasHidden = pointerIsHidden();
    juce::Slider::modifierKeysChanged (modifiers);

    // Leaving the framework's velocity mode puts the pointer back over the value and restarts the
    // drag from there, so the lag built up before no longer applies.
    if (wasHidden && ! pointerIsHidden())
    {
        fineOffset = {};
        lastMousePosition = getMouseXYRelative().toFloat();
    }
}

//==============================================================================
std::optional<Knob::Turn> Knob::turnFor (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();

    // With Alt the keys are left to the host and the system.
    if (mods.isAltDown())
        return {};

    const auto arrow = mods.isCommandDown() ? pageTravel : mods.isShiftDown() ? fineArrowTravel
                                                                              : arrowTravel;
    const auto code = key.getKeyCode();

    if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
        return Turn { Turn::Kind::by, arrow };

    if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
        return Turn { Turn::Kind::by, -arrow };

    if (code == juce::KeyPress::pageUpKey)
        return Turn { Turn::Kind::by, pageTravel };

    if (code == juce::KeyPress::pageDownKey)
        return Turn { Turn::Kind::by, -pageTravel };

    if (code == juce::KeyPress::homeKey)
        return Turn { Turn::Kind::toStart };

    if (code == juce::KeyPress::endKey)
        return Turn { Turn::Kind::toEnd };

    return {};
}

double Knob::valueAfter (Turn turn)
{
    const auto start = getMinimum(), end = getMaximum(), interval = getInterval();

    if (turn.kind == Turn::Kind::toStart)
        return start;

    if (turn.kind == Turn::Kind::toEnd)
        return end;

    // The value grid the knob snaps to, as its parameter does.
    const auto snapped = [&] (double v) {
        if (interval > 0.0)
            v = start + interval * std::floor ((v - start) / interval + 0.5);

        return juce::jlimit (start, end, v);
    };

    const auto current = getValue();
    const auto share = juce::jlimit (0.0, 1.0, valueToProportionOfLength (current) + turn.travel);
    auto value = snapped (proportionOfLengthToValue (share));

    // Where the mapping is steep, a small share may not reach the next value of the grid.
    if (std::abs (value - current) < 0.5 * interval)
        value = snapped (current + (turn.travel > 0.0 ? interval : -interval));

    return value;
}

bool Knob::keyPressed (const juce::KeyPress& key)
{
    const auto turn = turnFor (key);

    if (! turn.has_value() || ! isEnabled())
        return false;

    // A press at an end changes nothing and tells the host nothing, but is the knob's key still.
    if (const auto target = valueAfter (*turn); target != getValue())
    {
        const ScopedDragNotification gesture (*this);
        setValue (target, juce::sendNotificationSync);
    }

    return true;
}

// The framework's slider draws the same with and without the keyboard; the look rings it.
void Knob::focusGained (FocusChangeType) { repaint(); }
void Knob::focusLost (FocusChangeType) { repaint(); }

//==============================================================================
std::unique_ptr<juce::AccessibilityHandler> Knob::createAccessibilityHandler()
{
    return std::make_unique<KnobAccessibility> (*this);
}

void Knob::childrenChanged()
{
    juce::Slider::childrenChanged();
    auto* box = valueBox();

    if (box == nullptr || box == watchedValueBox.getComponent())
        return;

    watchedValueBox = box;

    box->onEditorShow = [this] {
        if (auto* typing = openValueBox())
            typing->setTitle (getTitle() + " value");
    };

    // After the box's text editor has gone, which it has not while this is called.
    box->onEditorHide = [this] {
        juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<Knob> (this)] {
            if (auto* knob = safeThis.getComponent())
                knob->takeTheKeyboardBackFromTheValueBox();
        });
    };
}

juce::Label* Knob::valueBox() const
{
    for (auto* child : getChildren())
        if (auto* box = dynamic_cast<juce::Label*> (child))
            return box;

    return nullptr;
}

juce::TextEditor* Knob::openValueBox() const
{
    if (auto* box = valueBox())
        return box->getCurrentTextEditor();

    return nullptr;
}

// Return and Escape close the box with the keyboard still in it, and the framework then leaves it
// with the box or with nothing: it comes back to the knob. A box closed because the keyboard
// moved on (Tab, a click on another control) leaves it there, and one closed because the window
// lost the keyboard leaves the window alone.
void Knob::takeTheKeyboardBackFromTheValueBox()
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    auto* box = valueBox();

    if (! isShowing() || openValueBox() != nullptr)
        return;

    if (focused == nullptr)
    {
        if (auto* peer = getPeer(); peer == nullptr || ! peer->isFocused())
            return;
    }
    else if (focused != box && focused != getTopLevelComponent())
    {
        return;
    }

    grabKeyboardFocus();
}

// When an X11 window of the framework gets the keyboard back (after a popup menu, a file dialog or
// another window had it), it hands the keyboard to the control that had it before, on the focus
// event that arrives after the click. If that click has meanwhile opened a value box, the box
// shows its caret but the typed keys go to the old control. An ordinary move of the keyboard away
// from an open box (Tab, another window) closes the box through the notifications already queued,
// so a box still open once those have arrived has lost the keyboard this way, and gets it back.
void Knob::globalFocusChanged (juce::Component* focusedComponent)
{
    if (focusedComponent == nullptr || openValueBox() == nullptr)
        return;

    juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<Knob> (this)] {
        if (auto* knob = safeThis.getComponent())
            knob->giveTheKeyboardBackToTheValueBox();
    });
}

void Knob::giveTheKeyboardBackToTheValueBox()
{
    auto* typing = openValueBox();
    auto* focused = juce::Component::getCurrentlyFocusedComponent();

    // Only from another control of this window: never take the keyboard from another window.
    if (typing != nullptr && focused != nullptr && focused != typing
        && getTopLevelComponent()->isParentOf (focused))
        typing->grabKeyboardFocus();
}
