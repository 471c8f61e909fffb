// Every colour of the faceplate, its controls and the meter: the one place colour values are written.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vornhardware::palette
{
    using juce::Colour;
    using Point = juce::Point<float>;

    // Text and control colours.
    // clang-format off
    inline const Colour creamText        { 0xffeee7d3 };
    inline const Colour textBoxFill      { 0xff242825 };
    inline const Colour textBoxOutline   { 0xff71716a };
    inline const Colour comboFill        { 0xff282c29 };
    inline const Colour comboOutline     { 0xff73736c };
    inline const Colour labelInk         { 0xff252b29 };
    inline const Colour bypassInk        { 0xff1d2524 };

    // The ring around the control that has the keyboard: at least 3:1 against the panel around the
    // controls and against their dark bodies.
    inline const Colour focusRing        { 0xff0055ff };

    // Knobs, fader, toggle switch and push buttons.
    inline const Colour knobTick         { 0xff817e70 };
    inline const Colour knobPointer      { 0xffeee5cb };
    inline const Colour faderTrack       { 0xff151a16 };
    inline const Colour faderThumbLine   { 0xff272e25 };
    inline const Colour switchSlot       { 0xff111610 };
    inline const Colour buttonWell       { 0xff111512 };
    inline const Colour buttonFaceTop    { 0xff454940 };
    inline const Colour buttonFaceTopLit { 0xff54584f };
    inline const Colour buttonFaceBottom { 0xff1c201c };

    // The faceplate.
    inline const Colour panelBase        { 0xffc9c3af };
    inline const Colour cheek            { 0xff303738 };
    inline const Colour surround         { cheek };  // the window beyond the faceplate's proportions
    inline const Colour panelFrame       { 0xff6e6b5c };
    inline const Colour screwSlot        { 0xff171c1c };
    inline const Colour screwGlint       { 0xffb9b9ad };
    inline const Colour titleInk         { 0xff293331 };
    inline const Colour captionInk       { 0xff303735 };
    inline const Colour ledOff           { 0xff314e3a };
    inline const Colour ledOn            { 0xffff0000 };
    inline const Colour footerInk        { 0xff625e50 };

    // The needle meter.
    inline const Colour meterRim         { 0xff060a09 };
    inline const Colour meterScale       { 0xff494333 };
    inline const Colour meterTick        { 0xff39372e };
    inline const Colour meterRedZone     { 0xff9d3926 };
    inline const Colour meterNeedle      { 0xff20251e };
    inline const Colour meterLegend      { 0xff454233 };

    // Gradients run from their first colour at `from` to their last at `to`.
    juce::ColourGradient knobBody     (Point from, Point to);
    juce::ColourGradient knobSkirt    (Point from, Point to);
    juce::ColourGradient knobCap      (Point from, Point to);
    juce::ColourGradient faderThumb   (Point from, Point to);
    juce::ColourGradient switchPlate  (Point from, Point to);
    juce::ColourGradient switchLever  (Point from, Point to);
    juce::ColourGradient screwHead    (Point from, Point to);
    juce::ColourGradient meterBezel   (Point from, Point to);

    /** Radial: the centre colour at `centre`, the rim colour reached at `edge`. */
    juce::ColourGradient meterFace    (Point centre, Point edge);
    // clang-format on
}
