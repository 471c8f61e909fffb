// What the screen shows in an area, for the host application and the tests that photograph windows.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace hostkit
{
    /** The screen's pixels in an area given in physical pixels (Windows only; elsewhere an empty
        image).
    */
    juce::Image grabScreen (juce::Rectangle<int> area);
}
