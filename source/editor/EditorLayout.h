// Where every control and every painted element of the editor stands, in the 1100 x 480 design
// space, where the faceplate lies in a window of any size, and the sizes the editor asks hosts for.
#pragma once

#include "../processor/ParameterIds.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <iterator>

namespace juce
{
    class Component;
}

namespace EditorLayout
{
    inline constexpr int designWidth = 1100;
    inline constexpr int designHeight = 480;

    inline constexpr int minimumWidth = 880, minimumHeight = 384;
    inline constexpr int maximumWidth = 1650, maximumHeight = 720;
    inline constexpr double aspectRatio = (double) designWidth / (double) designHeight;

    /** One knob for each knob parameter: a parameter added to the list gets a knob and a place. */
    inline constexpr size_t numKnobs = std::size (ParameterIds::knobs);

    /** The value box under each knob, in pixels at every window size, as the framework sizes it. */
    inline constexpr int knobTextBoxWidth = 105, knobTextBoxHeight = 25;

    /** The knobs' captions are labels in the faceplate's typeface, at this height in pixels. */
    inline constexpr float knobCaptionHeight = 16.0f;

    /** Where the faceplate lies in a window of width x height: the largest area of the design's
        proportions that fits, centred, in whole pixels. A host may force any size on the window;
        the rest of it shows the surround. A window within two pixels of the design's proportions
        on each axis (a size a constrainer or a host rounded) is filled, stretched by at most that.
    */
    juce::Rectangle<int> faceplateArea (int width, int height);

    /** From design units to the window's coordinates, for the faceplate lying in area. */
    juce::AffineTransform designToWindow (juce::Rectangle<int> area);

    struct Bounds
    {
        std::array<juce::Rectangle<int>, numKnobs> captions, knobs;
        juce::Rectangle<int> presetBox, saveButton, loadButton, bypassButton;
    };

    /** The controls in a window of width x height: the reference layout scaled to the faceplate's
        area, each coordinate multiplied by its axis' factor and the fraction cut off, then moved
        to where the faceplate lies.
    */
    Bounds boundsFor (int width, int height);

    //==============================================================================
    /** What the editor asks of a host's window, in the host's pixels at a display scale (physical
        pixels per editor unit): the size limits and the fixed proportions. What a VST3 host's
        size check answers and what an LV2 UI puts in its window's size hints.
    */
    struct HostSizeLimits
    {
        int minimumWidth, minimumHeight, maximumWidth, maximumHeight;
        double aspectRatio;
    };

    HostSizeLimits hostSizeLimits (float scale);

    /** The size the editor's window should take for a host's request of width x height pixels at
        a display scale: within the scaled limits, at the design's proportions, and no larger than
        asked unless the request is below the minimum. For an LV2 UI's resize and size hints; the
        VST3 module's size check answers the same, to within a pixel of rounding.
    */
    juce::Point<int> hostSizeFor (int width, int height, float scale);

    /** The part of the screen a window shown by a host may take: the user area of the display the
        component lies on (the main one while it is on none) less room for what the host puts
        around its editor, which the editor cannot see: a window frame at the sides, a title bar,
        menus and buttons above and below. In the framework's desktop coordinates; without end
        where there is no display.
    */
    juce::Rectangle<int> screenRoom (const juce::Component&);

    inline constexpr int roomBesideForTheHost = 16, roomAboveAndBelowForTheHost = 48;

    /** The largest of the editor's sizes, in units, whose pixels at a scale (pixels per unit) fit
        an area: at the design's proportions, within the limits, so no smaller than the minimum
        even where that does not fit. Width and height follow each other as the editor's
        constrainer rounds them, so that it keeps this size as its largest whichever side leads.
    */
    juce::Point<int> largestFitting (juce::Rectangle<int> area, float scale);

    //==============================================================================
    // The painted faceplate, in design units and in painting order: what lies under the controls
    // and does not move, then the moving parts drawn over it at every repaint.

    /** Every text on the faceplate, the knobs' captions included, is in one bold typeface at its
        own height.
    */
    juce::Font faceplateFont (float height);

    /** How wide a text is in the faceplate's typeface at that height. */
    float faceplateTextWidth (float height, const juce::String& text);

    /** A text painted on the faceplate: the box it is set in and its height. */
    struct PaintedText
    {
        juce::Rectangle<int> box;
        float height;
    };

    /** A horizontal line one unit high, from left to right at the top of row y. */
    struct Rule
    {
        int y;
        float left, right;
    };

    inline const juce::Rectangle<int> leftCheek { 0, 0, 28, 480 }, rightCheek { 1072, 0, 28, 480 };

    /** The frame's line lies inside its rectangle. */
    inline const juce::Rectangle<int> frame { 32, 10, 1036, 460 };
    inline constexpr int frameThickness = 2;

    inline const juce::Point<float> screwCentres[] = { { 14.0f, 22.0f }, { 14.0f, 458.0f }, { 1086.0f, 22.0f }, { 1086.0f, 458.0f } };

    inline const PaintedText title { { 55, 35, 540, 48 }, 34.0f };
    inline const PaintedText subtitle { { 57, 85, 630, 22 }, 14.0f };

    /** The needle meter's face; its bezel and shadow reach a few units beyond it. */
    inline const juce::Rectangle<float> meterArea { 400.0f, 128.0f, 300.0f, 122.0f };

    /** The two lines beside the meter. */
    inline const PaintedText meterCaption { { 70, 158, 290, 60 }, 15.0f };

    inline constexpr Rule divider { 261, 55.0f, 1045.0f };
    inline const PaintedText footer { { 55, 448, 980, 18 }, 12.0f };

    // The moving parts: the needle and the meter's glass lie in meterArea.
    inline const juce::Rectangle<float> inputReadoutBox { 738.0f, 136.0f, 275.0f, 23.0f };
    inline const juce::Rectangle<float> outputReadoutBox { 738.0f, 159.0f, 275.0f, 23.0f };
    inline constexpr float readoutHeight = 13.0f;
    inline const juce::Rectangle<float> overLampArea { 1005.0f, 165.0f, 10.0f, 10.0f };
}
