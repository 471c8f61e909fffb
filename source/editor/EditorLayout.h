// Where every control of the editor stands, in the 1100 x 480 design space and at any window size.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace EditorLayout
{
    inline constexpr int designWidth = 1100;
    inline constexpr int designHeight = 480;

    inline constexpr int minimumWidth = 880, minimumHeight = 384;
    inline constexpr int maximumWidth = 1650, maximumHeight = 720;
    inline constexpr double aspectRatio = (double) designWidth / (double) designHeight;

    inline constexpr int numKnobs = 6;

    /** The value box under each knob, in pixels at every window size, as the framework sizes it. */
    inline constexpr int knobTextBoxWidth = 105, knobTextBoxHeight = 25;

    struct Bounds
    {
        std::array<juce::Rectangle<int>, numKnobs> captions, knobs;
        juce::Rectangle<int> presetBox, saveButton, loadButton, bypassButton;
    };

    /** The reference layout at the design size. */
    Bounds designBounds();

    /** The layout scaled to a window of width x height: each coordinate is multiplied by its
        axis' factor and the fraction cut off.
    */
    Bounds boundsFor (int width, int height);

    /** One design rectangle scaled by sx across and sy down, fractions cut off. */
    juce::Rectangle<int> scaled (juce::Rectangle<int> design, float sx, float sy) noexcept;
}
