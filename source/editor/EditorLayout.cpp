// Where every control and painted element of the editor stands.
#include "EditorLayout.h"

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

    Bounds boundsFor (int width, int height)
    {
        const auto sx = (float) width / (float) designWidth;
        const auto sy = (float) height / (float) designHeight;
        auto b = designBounds();

        for (auto* group : { &b.captions, &b.knobs })
            for (auto& r : *group)
                r = scaled (r, sx, sy);

        for (auto* r : { &b.presetBox, &b.saveButton, &b.loadButton, &b.bypassButton })
            *r = scaled (*r, sx, sy);

        return b;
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
