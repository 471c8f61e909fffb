// Where every control and painted element of the editor stands.
#include "EditorLayout.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace EditorLayout
{
    namespace
    {
        /** The reference layout at the design size. */
        Bounds designBounds()
        {
            Bounds b;

            for (size_t i = 0; i < numKnobs; ++i)
            {
                const auto x = 55 + 165 * (int) i;
                b.captions[i] = { x, 270, 145, 26 };
                b.knobs[i] = { x, 296, 145, 145 };
            }

            // clang-format off
            b.presetBox    = { 620, 42, 210, 30 };
            b.saveButton   = { 840, 42, 75, 30 };
            b.loadButton   = { 925, 42, 75, 30 };
            b.bypassButton = { 870, 180, 135, 32 };
            // clang-format on
            return b;
        }

        /** One design rectangle scaled by sx across and sy down, fractions cut off. */
        juce::Rectangle<int> scaled (juce::Rectangle<int> design, float sx, float sy) noexcept
        {
            // Truncation, not rounding: at 1.5 times the design size 82.5 becomes 82.
            return { (int) ((float) design.getX() * sx), (int) ((float) design.getY() * sy),
                     (int) ((float) design.getWidth() * sx), (int) ((float) design.getHeight() * sy) };
        }
    }

    juce::Rectangle<int> faceplateArea (int width, int height)
    {
        // Below this much room left over on each axis the faceplate fills the window: a fixed
        // ratio cannot be kept exactly in whole pixels, and hosts and constrainers round.
        constexpr double fillWithinPx = 2.0;

        const auto w = (double) juce::jmax (0, width), h = (double) juce::jmax (0, height);
        const auto fittingWidth = juce::jmin (w, h * aspectRatio);
        const auto fittingHeight = juce::jmin (h, w / aspectRatio);

        if (w - fittingWidth < fillWithinPx && h - fittingHeight < fillWithinPx)
            return { width, height };

        const auto areaWidth = juce::roundToInt (fittingWidth), areaHeight = juce::roundToInt (fittingHeight);
        return { (width - areaWidth) / 2, (height - areaHeight) / 2, areaWidth, areaHeight };
    }

    juce::AffineTransform designToWindow (juce::Rectangle<int> area)
    {
        return juce::AffineTransform::scale ((float) area.getWidth() / (float) designWidth,
                                             (float) area.getHeight() / (float) designHeight)
            .translated ((float) area.getX(), (float) area.getY());
    }

    Bounds boundsFor (int width, int height)
    {
        const auto area = faceplateArea (width, height);
        const auto sx = (float) area.getWidth() / (float) designWidth;
        const auto sy = (float) area.getHeight() / (float) designHeight;
        const auto place = [&] (juce::Rectangle<int> design) { return scaled (design, sx, sy) + area.getPosition(); };
        auto b = designBounds();

        for (auto* group : { &b.captions, &b.knobs })
            for (auto& r : *group)
                r = place (r);

        for (auto* r : { &b.presetBox, &b.saveButton, &b.loadButton, &b.bypassButton })
            *r = place (*r);

        return b;
    }

    HostSizeLimits hostSizeLimits (float scale)
    {
        // Whole pixels within the limits in units: the minimum rounded up, the maximum down.
        const auto atLeast = [scale] (int units) { return (int) std::ceil ((double) units * scale); };
        const auto atMost = [scale] (int units) { return (int) std::floor ((double) units * scale); };
        return { atLeast (minimumWidth), atLeast (minimumHeight), atMost (maximumWidth), atMost (maximumHeight), aspectRatio };
    }

    juce::Point<int> hostSizeFor (int width, int height, float scale)
    {
        const auto limits = hostSizeLimits (scale);
        auto w = juce::jlimit ((double) limits.minimumWidth, (double) limits.maximumWidth, (double) width);
        auto h = juce::jlimit ((double) limits.minimumHeight, (double) limits.maximumHeight, (double) height);

        // The side that is too long for the other gives way; where a limit stops it, the other
        // follows instead (the limits themselves are at the design's proportions).
        if (w > h * aspectRatio)
        {
            w = h * aspectRatio;

            if (w < limits.minimumWidth || w > limits.maximumWidth)
            {
                w = juce::jlimit ((double) limits.minimumWidth, (double) limits.maximumWidth, w);
                h = w / aspectRatio;
            }
        }
        else
        {
            h = w / aspectRatio;

            if (h < limits.minimumHeight || h > limits.maximumHeight)
            {
                h = juce::jlimit ((double) limits.minimumHeight, (double) limits.maximumHeight, h);
                w = h * aspectRatio;
            }
        }

        return { juce::roundToInt (w), juce::roundToInt (h) };
    }

    juce::Rectangle<int> screenRoom (const juce::Component& component)
    {
        const auto& displays = juce::Desktop::getInstance().getDisplays();
        const auto* display = component.getPeer() != nullptr ? displays.getDisplayForRect (component.getScreenBounds())
                                                             : displays.getPrimaryDisplay();

        if (display == nullptr)
            return { 1 << 16, 1 << 16 };

        return display->userArea.reduced (roomBesideForTheHost, roomAboveAndBelowForTheHost);
    }

    juce::Point<int> largestFitting (juce::Rectangle<int> area, float scale)
    {
        // By the height: every whole height has a width that the constrainer rounds back to it.
        const auto widthFor = [] (int height) { return juce::roundToInt (height * aspectRatio); };
        const auto widestUnits = (int) std::floor (area.getWidth() / (double) scale);
        auto height = juce::jmin (maximumHeight, (int) std::floor (area.getHeight() / (double) scale));

        while (height > minimumHeight && widthFor (height) > widestUnits)
            --height;

        height = juce::jmax (minimumHeight, height);
        return { juce::jlimit (minimumWidth, maximumWidth, widthFor (height)), height };
    }

    // The product is built on JUCE 7; JUCE 8, which builds it for development on newer systems,
    // describes fonts with FontOptions and measures text with GlyphArrangement instead.
    juce::Font faceplateFont (float height)
    {
#if JUCE_MAJOR_VERSION >= 8
        return juce::Font (juce::FontOptions (height, juce::Font::bold));
#else
        return juce::Font (height, juce::Font::bold);
#endif
    }

    float faceplateTextWidth (float height, const juce::String& text)
    {
#if JUCE_MAJOR_VERSION >= 8
        return juce::GlyphArrangement::getStringWidth (faceplateFont (height), text);
#else
        return faceplateFont (height).getStringWidthFloat (text);
#endif
    }
}
