// The meter feed: what the faceplate's moving parts (needle, level readouts, over lamp) show for
// the processor's meter values, and which areas change between two ticks, computed without drawing.
#pragma once

#include "MeterRange.h"

#include <juce_graphics/juce_graphics.h>

namespace MeterFeed
{
    inline constexpr float readoutFloorDb = -90.0f;

    /** The share of the remaining distance the needle covers at each tick: at the editor's 30
        ticks a second a time constant of about 0.15 s.
    */
    inline constexpr float needleEasingPerTick = 0.2f;

    /** The meter's needle position for a gain reduction: 1 at none, 0 at meterRangeDb or more. */
    float meterPosition (float gainReductionDb) noexcept;

    /** "IN  -6.0 dBFS": the prefix, then the level with one decimal. */
    juce::String levelReadout (const juce::String& prefix, float peak);

    /** Whether the over lamp is lit: the output peak reached full scale. */
    bool overLampLit (float outputPeak) noexcept;

    /** The displayed gain reduction after one timer tick: needleEasingPerTick of the way to the
        published value.
    */
    float easedGainReduction (float displayedDb, float publishedDb) noexcept;

    /** What the moving parts of the faceplate show for the editor's meter values. */
    struct Readings
    {
        float needlePosition = 1.0f;
        juce::String inputReadout, outputReadout;
        bool overLampLit = false;
    };

    Readings readingsFor (float gainReductionDb, float inputPeak, float outputPeak);

    /** The areas, in design units, whose pixels differ between two readings: nothing else needs
        drawing again when the readings change.
    */
    juce::RectangleList<float> changedAreas (const Readings& before, const Readings& after);
}
