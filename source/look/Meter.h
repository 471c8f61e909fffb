// The moving-coil needle meter: its scale geometry, which tests check without drawing, and drawMeter.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vornhardware
{
    /** Angles in radians clockwise from 12 o'clock; the scale spans -halfSweep to +halfSweep. */
    struct MeterScale
    {
        static constexpr float halfSweep = 0.92f;
        static constexpr float sweep = 1.84f;

        // sin and cos at the scale's ends, exact by definition so that a pinned needle and the
        // first tick lie precisely on the end of the arc.
        static constexpr float endSine = 0.7956016f;
        static constexpr float endCosine = 0.6058201f;

        /** The face's pivot (below the face), and the scale ellipse's radii across and up. */
        juce::Point<float> pivot;
        float radiusAcross = 0.0f, radiusUp = 0.0f;

        explicit MeterScale (juce::Rectangle<float> face) noexcept;

        /** The point of the scale ellipse in the direction given by sin a and cos a. */
        juce::Point<float> pointAt (float sinA, float cosA) const noexcept;

        /** The needle's tip, 8 units beyond the arc vertically, for a position pinned to 0..1. */
        juce::Point<float> needleTip (float position) const noexcept;
    };

    struct Direction
    {
        float sine, cosine;
    };

    /** The direction of the needle for a position (0: left end, 1: right end), pinned at the ends. */
    Direction needleDirection (float position) noexcept;

    /** Draws a meter face in area with its needle at position; the scale reads gain reduction in
        dB when gainReductionScale is true, output level in dBFS otherwise. The same as the three
        layers below, drawn in their order.
    */
    void drawMeter (juce::Graphics& g, juce::Rectangle<float> area, float position, bool gainReductionScale);

    /** The meter under its needle: shadow, bezel, rim, face, scale arc, ticks and numbers. It
        leaves the face's gradient as the current fill.
    */
    void drawMeterFace (juce::Graphics& g, juce::Rectangle<float> area, bool gainReductionScale);

    /** The needle and its shadow, clipped to the face. */
    void drawMeterNeedle (juce::Graphics& g, juce::Rectangle<float> area, float position);

    /** What lies over the needle: the legend and the glass with its edge, clipped to the face. */
    void drawMeterGlass (juce::Graphics& g, juce::Rectangle<float> area, bool gainReductionScale);

    /** Where the needle and its shadow can leave marks for a position, clipped to the face: the
        area to redraw when the needle moves.
    */
    juce::Rectangle<float> needleBounds (juce::Rectangle<float> area, float position) noexcept;
}
