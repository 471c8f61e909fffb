// The meter feed: what the faceplate's moving parts show for the processor's meter values.
#include "MeterFeed.h"

#include "EditorLayout.h"
#include "../look/Meter.h"

namespace MeterFeed
{
    namespace
    {
        /** A peak as dBFS, floored at readoutFloorDb (silence reads the floor). */
        float levelDb (float peak) noexcept
        {
            if (peak > 0.0f)
            {
                const auto db = 20.0f * std::log10 (peak);

                if (db > readoutFloorDb)
                    return db;
            }

            return readoutFloorDb;
        }

        /** The part of a readout's box that its left-aligned text can mark, with a little room for
            glyphs that reach past their advance.
        */
        juce::Rectangle<float> textExtent (juce::Rectangle<float> box, const juce::String& text)
        {
            constexpr float overhang = 3.0f;
            return box.withWidth (juce::jmin (box.getWidth(), EditorLayout::faceplateTextWidth (EditorLayout::readoutHeight, text) + overhang));
        }
    }

    float meterPosition (float gainReductionDb) noexcept
    {
        const auto fraction = gainReductionDb / meterRangeDb;

        // Written so that a reading that is not a number rests the needle instead of losing it.
        if (! (fraction > 0.0f))
            return 1.0f;

        return 1.0f - juce::jmin (fraction, 1.0f);
    }

    juce::String levelReadout (const juce::String& prefix, float peak)
    {
        return prefix + juce::String (levelDb (peak), 1) + " dBFS";
    }

    bool overLampLit (float outputPeak) noexcept
    {
        return outputPeak >= 1.0f;
    }

    float easedGainReduction (float displayedDb, float publishedDb) noexcept
    {
        return displayedDb + (publishedDb - displayedDb) * needleEasingPerTick;
    }

    Readings readingsFor (float gainReductionDb, float inputPeak, float outputPeak)
    {
        return { meterPosition (gainReductionDb),
                 levelReadout ("IN  ", inputPeak),
                 levelReadout ("OUT  ", outputPeak),
                 overLampLit (outputPeak) };
    }

    juce::RectangleList<float> changedAreas (const Readings& before, const Readings& after)
    {
        // One rectangle for each moving part, so that a window copies a few areas per tick.
        juce::RectangleList<float> areas;

        if (before.needlePosition != after.needlePosition)
            areas.add (vornhardware::needleBounds (EditorLayout::meterArea, before.needlePosition)
                           .getUnion (vornhardware::needleBounds (EditorLayout::meterArea, after.needlePosition)));

        juce::Rectangle<float> readouts;

        if (before.inputReadout != after.inputReadout)
            readouts = textExtent (EditorLayout::inputReadoutBox, before.inputReadout).getUnion (textExtent (EditorLayout::inputReadoutBox, after.inputReadout));

        if (before.outputReadout != after.outputReadout)
            readouts = readouts.getUnion (textExtent (EditorLayout::outputReadoutBox, before.outputReadout))
                           .getUnion (textExtent (EditorLayout::outputReadoutBox, after.outputReadout));

        if (! readouts.isEmpty())
            areas.add (readouts);

        if (before.overLampLit != after.overLampLit)
            areas.add (EditorLayout::overLampArea);

        return areas;
    }
}
