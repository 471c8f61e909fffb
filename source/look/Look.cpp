// The hardware look of the editor's controls.
#include "Look.h"

#include "Palette.h"

namespace vornhardware
{
    using Point = juce::Point<float>;
    using Rect = juce::Rectangle<float>;

    namespace
    {
        // Black and white are used below only through withAlpha, as translucent shading over what
        // is already painted; the opaque colours come from the palette.
        const auto black = juce::Colours::black;
        const auto white = juce::Colours::white;

        // Draws with whatever colour or gradient is current, so the caller sets that first.
        void line (juce::Graphics& g, Point from, Point to, float thickness)
        {
            g.drawLine (from.x, from.y, to.x, to.y, thickness);
        }

        /** A knob's pointer angle, radians clockwise from 12 o'clock, for a value proportion 0 to 1. */
        float knobPointerAngle (float sliderPos, float rotaryStartAngle, float rotaryEndAngle) noexcept
        {
            // A linear interpolation with no clamping: 0 gives the start angle, 0.5 the middle of
            // the sweep and 1 the end angle.
            return (rotaryEndAngle - rotaryStartAngle) * sliderPos + rotaryStartAngle;
        }

        /** The point at distance radius and angle (clockwise from 12 o'clock) from a centre. */
        Point pointOnCircle (Point centre, float radius, float angle) noexcept
        {
            // Screen y grows downwards, so the cosine is subtracted: angle 0 lands straight above
            // the centre, and a quarter turn lands to its right.
            return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
        }

        /** A control shows that it has the keyboard, not a child of it (a value box has its own). */
        bool showsFocus (const juce::Component& control) { return control.hasKeyboardFocus (false); }

        /** The ring inside a rectangular control's edge, where nothing of the control is drawn. */
        void drawFocusRing (juce::Graphics& g, Rect bounds, float cornerSize)
        {
            // A stroke is centred on its path, so the path moves in by half the thickness. With a
            // thickness of 2 it lies 1 inside the edge and the ring covers 0 to 2, with nothing
            // clipped by the control's bounds.
            const auto half = 0.5f * Look::focusRingThickness;
            g.setColour (palette::focusRing);
            g.drawRoundedRectangle (bounds.reduced (half), cornerSize, Look::focusRingThickness);
        }
    }

    Look::Look()
    {
        // Colours set on the look are defaults: a control that sets the same colour id on itself
        // overrides them.
        setColour (juce::Slider::textBoxTextColourId, palette::creamText);
        setColour (juce::Slider::textBoxBackgroundColourId, palette::textBoxFill);
        setColour (juce::Slider::textBoxOutlineColourId, palette::textBoxOutline);
        setColour (juce::TextButton::textColourOffId, palette::creamText);
        setColour (juce::ComboBox::backgroundColourId, palette::comboFill);
        setColour (juce::ComboBox::outlineColourId, palette::comboOutline);

        // A value box open for typing is ringed like the controls.
        setColour (juce::TextEditor::focusedOutlineColourId, palette::focusRing);
    }

    //==============================================================================
    void Look::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                     bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
    {
        const auto bounds = button.getLocalBounds().toFloat();
        // The size is held at zero, so a button less than 4 units across does not yield a negative
        // rectangle.
        const Rect outer (bounds.getX() + 2.0f, bounds.getY() + 2.0f,
                          juce::jmax (0.0f, bounds.getWidth() - 4.0f), juce::jmax (0.0f, bounds.getHeight() - 4.0f));

        g.setColour (palette::buttonWell);
        g.fillRoundedRectangle (outer, 3.0f);

        // The face sinks by two pixels while pressed.
        const auto face = outer.reduced (2.0f).translated (0.0f, shouldDrawButtonAsDown ? 1.0f : -1.0f);
        // Hovering changes only the upper end of the face's gradient; the lower end stays the same
        // in every state.
        const auto top = shouldDrawButtonAsHighlighted ? palette::buttonFaceTopLit : palette::buttonFaceTop;

        // Both ends share one x, so the gradient runs straight down the face.
        g.setGradientFill (juce::ColourGradient (top, face.getX(), face.getY(),
                                                 palette::buttonFaceBottom, face.getX(), face.getBottom(), false));
        g.fillRoundedRectangle (face, 2.0f);

        // The glint along the top edge dims while pressed, which helps the face look sunken.
        g.setColour (white.withAlpha (shouldDrawButtonAsDown ? 0.08f : 0.22f));
        g.drawLine (face.getX() + 2.0f, face.getY() + 1.0f, face.getRight() - 2.0f, face.getY() + 1.0f);

        // Around the well, which lies two units inside the button's edge.
        if (showsFocus (button))
            drawFocusRing (g, bounds, 3.0f);
    }

    void Look::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
    {
        const auto w = button.getWidth();
        const auto h = button.getHeight();
        // The plate's height, leaving 5 units above and below it. For a height of 30 this is 20:
        // the plate spans y 5 to 25, and the dark well behind it 3 to 27.
        const auto b = (float) (h - 10);

        g.setColour (black.withAlpha (0.65f));
        g.fillRoundedRectangle (Rect (1.0f, 3.0f, 34.0f, juce::jmax (0.0f, b + 4.0f)), 3.0f);

        g.setGradientFill (palette::switchPlate ({ 3.0f, 5.0f }, { 33.0f, b + 5.0f }));
        g.fillRoundedRectangle (Rect (3.0f, 5.0f, 30.0f, b), 2.0f);

        // The lever stands up when the switch is on.
        const auto yc = button.getToggleState() ? 10.0f : b;

        // The slot and the lever are both placed from yc, so they move together. It lies 5 units
        // inside the plate's top when on and 5 inside its bottom when off: 10 and 20 for a button
        // 30 high.
        g.setColour (palette::switchSlot);
        g.fillEllipse (12.0f, yc - 4.0f, 12.0f, 8.0f);

        g.setGradientFill (palette::switchLever ({ 13.0f, yc - 3.0f }, { 23.0f, yc + 3.0f }));
        g.fillRoundedRectangle (Rect (13.0f, yc - 3.0f, 11.0f, 6.0f), 2.0f);

        // The button's own colour only, so an unset one falls back to the look's.
        g.setColour (button.findColour (juce::ToggleButton::textColourId, false));
        // Only the height is replaced; the typeface and style stay those of the current font.
        g.setFont (g.getCurrentFont().withHeight (12.0f));
        // The text starts at 40, clear of the well, which ends at x 35, and is shortened with an
        // ellipsis if it does not fit.
        g.drawText (button.getButtonText(), juce::Rectangle<int> (40, 0, w - 40, h),
                    juce::Justification::centredLeft, true);

        // Around the plate and the text.
        if (showsFocus (button))
            drawFocusRing (g, button.getLocalBounds().toFloat(), 4.0f);
    }

    void Look::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                 float sliderPos, float, float, juce::Slider::SliderStyle, juce::Slider&)
    {
        const auto cx = (float) x + 0.5f * (float) width;
        const auto top = (float) y;
        // For a linear slider this is already a coordinate in the component, not a proportion, so
        // the thumb is centred on it directly.
        const auto p = sliderPos;

        g.setColour (palette::faderTrack);
        g.fillRoundedRectangle (Rect (cx - 4.0f, top, 8.0f, (float) height), 3.0f);

        g.setColour (white.withAlpha (0.2f));
        g.drawLine (cx + 5.0f, top, cx + 5.0f, top + (float) height);

        // The shadow goes down before the thumb and is larger: it shows 1 unit to the left, 3 to
        // the right and 5 below, as if lit from the upper left.
        g.setColour (black.withAlpha (0.35f));
        g.fillRoundedRectangle (Rect (cx - 18.0f, p - 8.0f, 38.0f, 22.0f), 3.0f);

        g.setGradientFill (palette::faderThumb ({ cx, p - 9.0f }, { cx, p + 9.0f }));
        g.fillRoundedRectangle (Rect (cx - 17.0f, p - 9.0f, 34.0f, 18.0f), 2.0f);

        g.setColour (palette::faderThumbLine);
        g.drawLine (cx - 14.0f, p, cx + 14.0f, p, 2.0f);
    }

    void Look::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                 float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
    {
        const Point centre ((float) x + 0.5f * (float) width, (float) y + 0.5f * (float) height);
        const auto cx = centre.x;
        const auto cy = centre.y;
        // The 12 units kept free around the body hold the scale ticks and the focus ring; changing
        // this margin moves both.
        const auto r = 0.5f * (float) juce::jmin (width, height) - 12.0f;

        // A soft shadow: the widest and faintest disc first.
        for (int i = 5; i >= 1; --i)
        {
            const auto grow = (float) i;
            const auto s = juce::jmax (0.0f, 2.0f * r + 2.0f * grow);
            // The alpha climbs from 0.037 for the widest disc to 0.073 for the narrowest. The
            // discs overlap, so the shadow darkens towards the middle and fades at its rim.
            g.setColour (black.withAlpha (0.028f + 0.009f * (float) (6 - i)));
            g.fillEllipse (cx - r - grow + 2.0f, cy - r - grow + 4.0f, s, s);
        }

        g.setColour (palette::knobTick);

        // Eleven ticks, both ends included. They use the same interpolation as the pointer, so a
        // proportion of 0.3 points exactly at tick 3.
        for (int k = 0; k <= 10; ++k)
        {
            const auto a = rotaryStartAngle + (float) k * (rotaryEndAngle - rotaryStartAngle) / 10.0f;
            line (g, pointOnCircle (centre, r + 5.0f, a), pointOnCircle (centre, r + 8.0f, a), 1.0f);
        }

        // From here the knob is painted from back to front: body, grip lines, skirt, cap, pointer.
        // Each layer covers part of the one before, so the order matters.
        const Rect body (cx - r, cy - r, 2.0f * r, 2.0f * r);
        g.setGradientFill (palette::knobBody (body.getTopLeft(), body.getBottomRight()));
        g.fillEllipse (body);

        // The grip lines are fixed to the panel and catch the light at the upper left.
        for (int k = 0; k < 64; ++k)
        {
            const auto a = (float) k * juce::MathConstants<float>::twoPi / 64.0f;
            const auto sinA = k == 0 ? 0.0f : std::sin (a);
            const auto cosA = k == 0 ? 1.0f : std::cos (a);
            // The difference cosA - sinA peaks at about 1.41 at the upper left (k = 56, 315
            // degrees), giving an alpha near 0.4. Where it is negative, towards the lower right,
            // the clamp leaves the base alpha of 0.12.
            g.setColour (white.withAlpha (0.12f + 0.2f * juce::jmax (0.0f, cosA - sinA)));
            g.drawLine (cx + (r - 1.0f) * sinA, cy - (r - 1.0f) * cosA,
                        cx + (r - 6.0f) * sinA, cy - (r - 6.0f) * cosA, 0.8f);
        }

        // The skirt's radius is r - 5 while the grip lines reach in to r - 6, so it hides their
        // inner ends and leaves no gap.
        const auto s2 = juce::jmax (0.0f, 2.0f * r - 10.0f);
        const Rect skirt (cx - r + 5.0f, cy - r + 5.0f, s2, s2);
        g.setGradientFill (palette::knobSkirt (skirt.getTopLeft(), skirt.getBottomRight()));
        g.fillEllipse (skirt);
        g.setColour (black.withAlpha (0.5f));
        g.drawEllipse (skirt, 1.0f);

        // This inset scales with the knob, unlike the skirt's fixed 5 units: the cap's radius is
        // always 0.61 of r, about 23 for an r of 38.
        const auto c = 0.39f * r;
        const auto s3 = juce::jmax (0.0f, 2.0f * r - 2.0f * c);
        const Rect cap (cx - r + c, cy - r + c, s3, s3);
        g.setGradientFill (palette::knobCap (cap.getTopLeft(), cap.getBottomRight()));
        g.fillEllipse (cap);

        // Faint rings, alternately white and black, give the cap a turned finish. The last is
        // inset by 8.45, so on a cap narrower than 16.9 the clamp brings the inner ones down to
        // zero size.
        for (int j = 1; j <= 13; ++j)
        {
            const auto o = 0.65f * (float) j;
            const auto t = juce::jmax (0.0f, s3 - 2.0f * o);
            g.setColour ((j % 2 == 1 ? white : black).withAlpha (0.045f));
            g.drawEllipse (Rect (cap.getX() + o, cap.getY() + o, t, t), 0.4f);
        }

        g.setColour (black.withAlpha (0.5f));
        g.drawEllipse (cap, 0.8f);

        // Here sliderPos is a proportion from 0 to 1, not a coordinate as in drawLinearSlider.
        const auto a = knobPointerAngle (sliderPos, rotaryStartAngle, rotaryEndAngle);
        // The pointer starts on the cap, whose edge is at 0.61 r, and runs outwards across the
        // skirt.
        const auto p1 = pointOnCircle (centre, 0.48f * r, a);
        const auto p2 = pointOnCircle (centre, 0.85f * r, a);
        const Point shadowOffset (1.0f, 1.0f);

        // The shadow is wider than the pointer and drawn first, so a dark edge remains visible at
        // its lower right.
        g.setColour (black.withAlpha (0.6f));
        line (g, p1 + shadowOffset, p2 + shadowOffset, 3.0f);
        g.setColour (palette::knobPointer);
        line (g, p1, p2, 2.0f);

        // A circle outside the scale ticks (which end 8 beyond the body), within the area: r is 12
        // less than half the area's smaller side.
        if (showsFocus (slider))
        {
            // For an area 100 across, r is 38 and the ring's radius 48. Its stroke covers 47 to
            // 49, between the ticks' end at 46 and the area's edge at 50.
            const auto ringRadius = r + 12.0f - knobFocusRingInset;
            g.setColour (palette::focusRing);
            g.drawEllipse (Rect (cx - ringRadius, cy - ringRadius, 2.0f * ringRadius, 2.0f * ringRadius), focusRingThickness);
        }
    }

    void Look::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown,
                             int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox& box)
    {
        // The base class fills the box's background, so this call has to come before the ring or
        // it would paint over it.
        LookAndFeel_V4::drawComboBox (g, width, height, isButtonDown, buttonX, buttonY, buttonW, buttonH, box);

        // Over the box's own outline, with the base class's corner.
        if (showsFocus (box))
            drawFocusRing (g, Rect (0.0f, 0.0f, (float) width, (float) height), 3.0f);
    }
}
