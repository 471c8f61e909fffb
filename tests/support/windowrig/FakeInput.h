// Clicks, drags and keys as the X server gets them from a mouse and a keyboard, for the tests that
// use an editor in a real window.
#pragma once

#include "WindowRig.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace windowrig
{
    /** Input through the XTEST extension, on a connection of its own. Each action reaches the
        server before it returns and the host's events it causes are handled; what the plug-in does
        with it, the caller waits for.
    */
    struct FakeInput
    {
        FakeInput() { display = XOpenDisplay (virtualDisplay().name.toRawUTF8()); }

        ~FakeInput()
        {
            if (display != nullptr)
                XCloseDisplay (display);
        }

        FakeInput (const FakeInput&) = delete;
        FakeInput& operator= (const FakeInput&) = delete;

        bool works() const
        {
            int event = 0, error = 0, major = 0, minor = 0;
            return display != nullptr && XTestQueryExtension (display, &event, &error, &major, &minor);
        }

        void click (juce::Point<int> screenPosition)
        {
            moveTo (screenPosition);
            button (true);
            button (false);
        }

        /** Presses the button at one point and lets it go at another, moving there in steps as a
            hand does.
        */
        void drag (juce::Point<int> from, juce::Point<int> to)
        {
            constexpr int steps = 10;
            moveTo (from);
            button (true);

            for (int step = 1; step <= steps; ++step)
                moveTo (from + (to - from) * step / steps);

            button (false);
        }

        void moveTo (juce::Point<int> screenPosition)
        {
            XTestFakeMotionEvent (display, -1, screenPosition.x, screenPosition.y, CurrentTime);
            sent();
        }

        void button (bool down)
        {
            XTestFakeButtonEvent (display, 1, down ? True : False, CurrentTime);
            sent();
        }

        /** Presses and releases a key, with the modifiers held around it. */
        void key (KeySym symbol, std::initializer_list<KeySym> modifiers = {})
        {
            for (const auto modifier : modifiers)
                XTestFakeKeyEvent (display, XKeysymToKeycode (display, modifier), True, CurrentTime);

            const auto code = XKeysymToKeycode (display, symbol);
            XTestFakeKeyEvent (display, code, True, CurrentTime);
            XTestFakeKeyEvent (display, code, False, CurrentTime);

            for (const auto modifier : modifiers)
                XTestFakeKeyEvent (display, XKeysymToKeycode (display, modifier), False, CurrentTime);

            sent();
        }

        /** Types digits, '-' and '.', then Enter. */
        void typeAndEnter (const char* text)
        {
            type (text);
            key (XK_Return);
        }

        /** Types text of characters that need no Shift: lower-case letters, digits, '-', '.' and
            '/' (the keysym of a printable ASCII character is its code).
        */
        void type (const char* text)
        {
            for (const auto* c = text; *c != 0; ++c)
                key ((KeySym) (unsigned char) *c);
        }

        Display* display = nullptr;

    private:
        /** The server has the events once XSync returns; then the host handles what they caused. */
        void sent()
        {
            XSync (display, False);
            handleWaitingEvents();
        }
    };
}
