// The moving-coil needle meter.
#include "Meter.h"

#include "Palette.h"

#include <array>

namespace vornhardware
{
    using Point = juce::Point<float>;
    using Rect = juce::Rectangle<float>;

    namespace
    {
        // Draws a needle meter in three layers, face, needle and glass, and turns a position from
        // 0 to 1 into a needle direction about a pivot below the face. Each layer builds its own
        // MeterScale from the same area, so they line up even when drawn separately, provided that
        // the area is the same. The needle's bounds come from the same tip calculation as its
        // drawing, so the two must change together.
        constexpr Direction leftEnd { -MeterScale::endSine, MeterScale::endCosine };
        constexpr Direction rightEnd { MeterScale::endSine, MeterScale::endCosine };

        // Angles are measured from straight up, positive to the right, so the sine is the part
        // across and the cosine the part upwards.
        Direction directionOf (float angle) noexcept
        {
            return { std::sin (angle), std::cos (angle) };
        }

        /** The angle of step k of n along the scale, computed in the same order everywhere. */
        float scaleAngle (int k, int n) noexcept
        {
            // Step 1 of 20 and step 2 of 40 give the same angle, so every tick stands on a corner
            // of the arc's polyline and not beside one of its chords.
            return (float) k * MeterScale::sweep / (float) n - MeterScale::halfSweep;
        }
    }

    // The pivot lies 0.6 of the height below the face, and the two radii differ, so the scale is
    // part of an ellipse. A face of 200 by 100 at the origin has its pivot at (100, 160) and radii
    // of 86 and 117, which puts the top of the arc at y = 43.
    MeterScale::MeterScale (Rect face) noexcept
        : pivot (face.getX() + 0.5f * face.getWidth(), face.getY() + face.getHeight() + 0.6f * face.getHeight()),
          radiusAcross (0.43f * face.getWidth()),
          radiusUp (1.17f * face.getHeight())
    {
    }

    Point MeterScale::pointAt (float sinA, float cosA) const noexcept
    {
        return { pivot.x + radiusAcross * sinA, pivot.y - radiusUp * cosA };
    }

    Point MeterScale::needleTip (float position) const noexcept
    {
        const auto d = needleDirection (position);
        // Only the upward radius is lengthened, so a needle pointing straight up passes the arc by
        // the full 8, and one leaning over by less.
        return { pivot.x + radiusAcross * d.sine, pivot.y - (radiusUp + 8.0f) * d.cosine };
    }

    Direction needleDirection (float position) noexcept
    {
        // Positions beyond the scale rest on the same constants that the arc and first tick use
        // for the ends.
        if (position < 0.0f) return leftEnd;
        if (position > 1.0f) return rightEnd;

        return directionOf (MeterScale::sweep * position - MeterScale::halfSweep);
    }

    void drawMeter (juce::Graphics& g, Rect area, float position, bool gainReductionScale)
    {
        // The order matters: the face is opaque work that would cover the needle, and the glass
        // puts its legend and sheen over both.
        drawMeterFace (g, area, gainReductionScale);
        drawMeterNeedle (g, area, position);
        drawMeterGlass (g, area, gainReductionScale);
    }

    void drawMeterFace (juce::Graphics& g, Rect area, bool gainReductionScale)
    {
        const auto black = juce::Colours::black;
        const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

        g.setColour (black.withAlpha (0.22f));
        // Shadow, bezel and rim lie outside the area, so the caller must leave room: the shadow
        // reaches 8 left, 6 above, 10 right and 12 below.
        g.fillRoundedRectangle (Rect (x - 9.0f + 1.0f, y - 9.0f + 3.0f, juce::jmax (0.0f, w + 18.0f), juce::jmax (0.0f, h + 18.0f)), 9.0f);

        g.setGradientFill (palette::meterBezel ({ x, y }, { x + w, y + h }));
        g.fillRoundedRectangle (Rect (x - 6.0f, y - 6.0f, juce::jmax (0.0f, w + 12.0f), juce::jmax (0.0f, h + 12.0f)), 6.0f);

        g.setColour (palette::meterRim);
        g.fillRoundedRectangle (Rect (x - 2.0f, y - 2.0f, juce::jmax (0.0f, w + 4.0f), juce::jmax (0.0f, h + 4.0f)), 3.0f);

        // Lit from the centre; the rim colour is reached at the corners.
        g.setGradientFill (palette::meterFace ({ x + 0.5f * w, y + 0.5f * h }, { x, y + h }));
        g.fillRoundedRectangle (area, 2.0f);

        // Clipping starts only now, since it would cut off the frame just drawn. The saved state
        // restores the clip and the font on return.
        juce::Graphics::ScopedSaveState clippedToFace (g);
        g.reduceClipRegion (area.toNearestInt());

        const MeterScale scale (area);

        juce::Path arc;
        arc.startNewSubPath (scale.pointAt (leftEnd.sine, leftEnd.cosine));

        for (int k = 1; k <= 40; ++k)
        {
            const auto d = directionOf (scaleAngle (k, 40));
            arc.lineTo (scale.pointAt (d.sine, d.cosine));
        }

        g.setColour (palette::meterScale);
        g.strokePath (arc, juce::PathStrokeType (0.65f));

        g.setFont (10.0f);

        for (int i = 0; i <= 20; ++i)
        {
            const auto d = i == 0 ? leftEnd : directionOf (scaleAngle (i, 20));
            const auto tick = scale.pointAt (d.sine, d.cosine);
            const auto numbered = i % 4 == 0;
            const auto length = numbered ? 7.0f : 3.0f;

            // The last four ticks are red: -6 to 0 on the output scale, 3 to 0 on the reduction
            // scale.
            g.setColour (i >= 17 ? palette::meterRedZone : palette::meterTick);
            // The reach across is 3 for every tick, so the long ones rise more steeply.
            g.drawLine (tick.x, tick.y, tick.x + 3.0f * d.sine, tick.y - length * d.cosine, 0.8f);

            if (numbered)
            {
                // The output scale reads -40 to 0 in steps of 8, the reduction scale 20 down to 0
                // in steps of 4, so on that one position 1 means no reduction.
                const auto number = gainReductionScale ? 20 - i : 2 * i - 40;
                g.drawText (juce::String (number), Rect (tick.x - 15.0f, tick.y - 21.0f, 30.0f, 13.0f),
                            juce::Justification::centred, true);
            }
        }
    }

    void drawMeterNeedle (juce::Graphics& g, Rect area, float position)
    {
        juce::Graphics::ScopedSaveState clippedToFace (g);
        // The lines start at the pivot below the face; the clip hides that part.
        g.reduceClipRegion (area.toNearestInt());

        const MeterScale scale (area);
        const auto tip = scale.needleTip (position);
        const auto pivot = scale.pivot;

        g.setColour (juce::Colours::black.withAlpha (0.18f));
        g.drawLine (pivot.x + 2.0f, pivot.y, tip.x + 2.0f, tip.y + 2.0f, 2.0f);

        g.setColour (palette::meterNeedle);
        g.drawLine (pivot.x, pivot.y, tip.x, tip.y, 1.4f);
    }

    void drawMeterGlass (juce::Graphics& g, Rect area, bool gainReductionScale)
    {
        juce::Graphics::ScopedSaveState clippedToFace (g);
        g.reduceClipRegion (area.toNearestInt());

        const auto white = juce::Colours::white;
        const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

        g.setColour (palette::meterLegend);
        g.setFont (10.0f);
        g.drawText (gainReductionScale ? "GAIN REDUCTION / dB" : "OUTPUT / dBFS",
                    Rect (x, y + h - 21.0f, w, 16.0f), juce::Justification::centred, true);

        juce::Path glass;
        glass.startNewSubPath (x, y);
        glass.lineTo (x + w, y);
        glass.lineTo (x + w, y + 0.16f * h);
        // The sheen's lower edge sags between its ends: for a height of 100 it runs from 16 at the
        // right through 34.5 in the middle to 30 at the left.
        glass.quadraticTo (x + 0.5f * w, y + 0.46f * h, x, y + 0.3f * h);
        glass.closeSubPath();

        g.setGradientFill (juce::ColourGradient (white.withAlpha (0.23f), x, y, white.withAlpha (0.015f), x + w, y + h, false));
        g.fillPath (glass);

        g.setColour (white.withAlpha (0.2f));
        // Inset by half a unit so that the whole 0.7 stroke stays inside the area.
        g.drawRoundedRectangle (Rect (x + 0.5f, y + 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f)), 2.0f, 0.7f);
    }

    // When the needle moves, both the old and the new position's bounds need repainting, or the
    // old needle stays behind.
    Rect needleBounds (Rect area, float position) noexcept
    {
        const MeterScale scale (area);
        const auto tip = scale.needleTip (position);
        const auto pivot = scale.pivot;

        // The shadow lies 2 right of the needle and its tip 2 lower; both lines are at most 2 wide,
        // and antialiasing reaches one more unit.
        constexpr float reach = 3.0f;
        const auto lines = Rect::findAreaContainingPoints (std::array<Point, 4> { pivot, tip, pivot + Point (2.0f, 0.0f), tip + Point (2.0f, 2.0f) }.data(), 4);
        // Cropped to the same rounded area that clips the needle. On a 200 by 100 face at the
        // origin, an upright needle gives x from 97 to 105 and y from 32 to 100, the part down to
        // the pivot being cut away.
        return lines.expanded (reach).getIntersection (area.toNearestInt().toFloat());
    }
}
