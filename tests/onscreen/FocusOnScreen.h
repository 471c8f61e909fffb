// The editor's keyboard as the screen shows it, for the window tests that drive a built bundle's
// editor by keys: the focus ring around the control that has the keyboard, and the window the X
// server gives the keyboard to.
#pragma once

#include <windowrig/FakeInput.h>

#include <vector>

namespace focusonscreen
{
    /** A stop of Tab and a point on the left of its focus ring, in the editor's pixels at the
        design size. A rectangular control's ring runs 2 wide along its edge; a knob's is a circle
        2 inside the 145 x 120 area above its value box, around (72.5, 60) with radius 58; an open
        value box (105 x 25, centred under its knob) is outlined in the ring's colour.
    */
    struct Stop
    {
        juce::String name;
        juce::Point<int> ring;
    };

    inline std::vector<Stop> tabStops()
    {
        std::vector<Stop> stops { { "the menu", { 621, 57 } }, { "SAVE", { 841, 57 } }, { "LOAD", { 926, 57 } }, { "BYPASS", { 871, 196 } } };
        const char* captions[] = { "THRESHOLD", "RATIO", "ATTACK", "RELEASE", "MAKEUP", "MIX" };

        for (int i = 0; i < 6; ++i)
        {
            const auto x = 55 + 165 * i;
            stops.push_back ({ captions[i], { x + 14, 356 } });
            stops.push_back ({ juce::String (captions[i]) + "'s value box", { x + 21, 428 } });
        }

        return stops;
    }

    inline const Stop& stop (const juce::String& name)
    {
        static const auto stops = tabStops();

        for (const auto& s : stops)
            if (s.name == name)
                return s;

        return stops.front();
    }

    /** The ring's colour, 0xff0055ff, allowing for the blend at its edges. */
    inline bool isRingColour (juce::Colour c)
    {
        constexpr int tolerance = 24;
        return c.getRed() <= tolerance && std::abs (c.getGreen() - 0x55) <= tolerance && c.getBlue() >= 0xff - tolerance;
    }

    /** Waits until the ring shows around a stop of an editor at the design size. */
    inline bool ringComesTo (const juce::Component& editor, const Stop& s)
    {
        return windowrig::waitFor ([&] {
            const auto at = editor.getScreenPosition() + s.ring;
            return isRingColour (windowrig::grabScreen ({ at.x, at.y, 1, 1 }).getPixelAt (0, 0));
        });
    }

    /** Whether a top-level window of that title is on the screen: the desktop's dialogs are found
        by their titles. (The tests' X server has no window manager, whose frames would hold them.)
    */
    inline bool windowShown (Display* display, const juce::String& title)
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        bool shown = false;

        if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) == 0)
            return false;

        for (unsigned int i = 0; i < count && ! shown; ++i)
        {
            // The framework writes the title as UTF-8, which XFetchName does not read.
            XTextProperty name {};
            XWindowAttributes attributes {};

            if (XGetWMName (display, children[i], &name) != 0 && name.value != nullptr)
            {
                shown = juce::String::fromUTF8 ((const char*) name.value, (int) name.nitems) == title
                     && XGetWindowAttributes (display, children[i], &attributes) != 0 && attributes.map_state == IsViewable;
                XFree (name.value);
            }
        }

        if (children != nullptr)
            XFree (children);

        return shown;
    }
}
