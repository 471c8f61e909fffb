// The palette's gradients.
#include "Palette.h"

namespace vornhardware::palette
{
    namespace
    {
        // A colour part of the way along a gradient: proportion counts from 0 at the start point
        // to 1 at the end point, and argb holds alpha in its top byte.
        struct Stop
        {
            double proportion;
            juce::uint32 argb;
        };

        // The first and last colours fix the two ends and the stops fill in between, so no stops
        // gives a plain two-colour blend. When radial is true, from is the centre and its distance
        // to the other point is the radius.
        juce::ColourGradient gradient (Point from, Point to, juce::uint32 first, juce::uint32 last,
                                       std::initializer_list<Stop> stops = {}, bool radial = false)
        {
            juce::ColourGradient g (Colour (first), from, Colour (last), to, radial);

            for (const auto& stop : stops)
                g.addColour (stop.proportion, Colour (stop.argb));

            return g;
        }
    }

    juce::ColourGradient knobBody (Point from, Point to)
    {
        return gradient (from, to, 0xff676962, 0xff070a09);
    }

    juce::ColourGradient knobSkirt (Point from, Point to)
    {
        return gradient (from, to, 0xff41423d, 0xff101411, { { 0.4, 0xff292c26 } });
    }

    juce::ColourGradient knobCap (Point from, Point to)
    {
        // Not a steady fade: the cap darkens up to 0.34, lightens again at 0.51, then darkens to
        // the end, which leaves a bright band near the middle.
        return gradient (from, to, 0xffd8d5c7, 0xff5c6058,
                         { { 0.34, 0xffa3a69a }, { 0.51, 0xffc9c9ba }, { 0.7, 0xff858a7f } });
    }

    juce::ColourGradient faderThumb (Point from, Point to)
    {
        return gradient (from, to, 0xffd1d0c1, 0xff656c60);
    }

    juce::ColourGradient switchPlate (Point from, Point to)
    {
        return gradient (from, to, 0xffa7a99c, 0xff353d36);
    }

    juce::ColourGradient switchLever (Point from, Point to)
    {
        return gradient (from, to, 0xfff0f0dd, 0xff616a60);
    }

    juce::ColourGradient screwHead (Point from, Point to)
    {
        return gradient (from, to, 0xffd4d4cc, 0xff373b3a, { { 0.45, 0xff92958d }, { 0.6, 0xff555956 } });
    }

    juce::ColourGradient meterBezel (Point from, Point to)
    {
        return gradient (from, to, 0xff525652, 0xff0d1110);
    }

    juce::ColourGradient meterFace (Point centre, Point edge)
    {
        // The empty braces stand for no stops, needed only to reach the radial argument after
        // them.
        return gradient (centre, edge, 0xfff0e5c2, 0xffa99567, {}, true);
    }
}
