// Where the editor's keyboard goes: the control that had it gets it back whenever the editor's
// window has the keyboard and nothing in it does, and Space presses what Return presses.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The keyboard of one editor. It remembers the control (a child of the editor) that last had the
    keyboard, and gives it back:
    - when asked (a dialog, a menu or a question the control opened has closed);
    - when a key reaches the editor's window while nothing in it has the keyboard. Some hosts pass
      their keys on to a plug-in's window without giving it the keyboard (suil, which embeds the
      LV2 UI in GTK hosts, sends them on), and the framework then hands them to the window alone,
      where nothing takes them: such a key brings the keyboard back to the control, or to the first
      control when none had it yet, and does nothing else.

    Space on a control it is attached to (the buttons, the switch, the menu) does what Return does.
*/
class KeyboardFocus final : private juce::KeyListener,
                            private juce::FocusChangeListener
{
public:
    explicit KeyboardFocus (juce::Component& editor);
    ~KeyboardFocus() override;

    /** Space on this control does what Return does. */
    void pressWithSpace (juce::Component& control);

    /** Listens for keys that reach the editor's window with nothing focused; the editor calls it
        whenever its window may have changed.
    */
    void followWindow();

    /** Gives the keyboard to the control once nothing has it, as after a dialog, a menu or a
        question the control opened has closed (what closed may hold it for a moment while it
        goes); a control the user has gone to since, or another of the framework's windows in this
        process, keeps it. The control is remembered either way, for a key that arrives with
        nothing focused.
    */
    void giveBackTo (juce::Component& control);

    /** The same for the control that had the keyboard last. */
    void giveBack();

    /** The menu's keyboard: a menu closed by a click on an item takes the keyboard with it, and
        the menu gets it back.
    */
    void watchMenu (juce::ComboBox&);

    /** The framework's own file dialog (where the system has none) opens with the keyboard on
        itself, where no key but Escape does anything: its file name box gets it whenever the
        dialog itself has it (at the next tick, or with the first key, which goes on to the box),
        so that a name can be typed and Return pressed.
    */
    void awaitFileDialog (juce::Component& dialog);

    /** At each of the editor's ticks: follows the menu and the dialog. */
    void tick();

    /** The control that has the keyboard, or had it last; the first control when none had it. */
    juce::Component* lastControl() const;

private:
    bool keyPressed (const juce::KeyPress&, juce::Component* origin) override;
    void globalFocusChanged (juce::Component* focused) override;

    static void intoFileNameBox (juce::Component& dialog);
    void tryGivingBack();

    juce::Component& editor;
    juce::Component::SafePointer<juce::Component> window, remembered, fileDialog;
    juce::Component::SafePointer<juce::ComboBox> menu;
    bool menuWasOpen = false;

    // A second of the editor's ticks for what closed to let the keyboard go.
    static constexpr int ticksWaitingForTheKeyboard = 30;
    int ticksToGiveBack = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyboardFocus)
};
