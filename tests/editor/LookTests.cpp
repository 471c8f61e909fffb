// The hardware look's controls in the states a picture at rest never shows: the knob's pointer
// across its sweep, the switch on and off, a push button hovered and pressed, the fader at two
// positions, and the colours the look gives the base scheme. Every probe point and expected colour
// is worked out from the controls' drawing geometry and the palette's values as the design states
// them, not read back from the code.
#include <look/Look.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    using juce::uint32;

    constexpr float pi = juce::MathConstants<float>::pi;

    // How far a pixel may stray from the colour worked out for it: an anti-aliased edge or the
    // framework's sampling of a gradient within its pixel moves it a little.
    constexpr int flatToleranceLevels = 2;
    constexpr int gradientToleranceLevels = 6;

    juce::Colour argb (uint32 value) { return juce::Colour (value); }

    /** The colour a linear gradient from a at p1 to b at p2 has at point p. */
    juce::Colour gradientAt (uint32 a, juce::Point<float> p1, uint32 b, juce::Point<float> p2, juce::Point<float> p)
    {
        const auto axis = p2 - p1;
        const auto t = juce::jlimit (0.0f, 1.0f, (p - p1).getDotProduct (axis) / axis.getDotProduct (axis));
        return argb (a).interpolatedWith (argb (b), t);
    }

    /** A colour over an opaque one at an alpha, as the renderer blends it. */
    juce::Colour over (juce::Colour below, juce::Colour above, float alpha)
    {
        return below.interpolatedWith (above.withAlpha (1.0f), alpha);
    }

    int largestChannelDifference (juce::Colour a, juce::Colour b)
    {
        return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                           std::abs (a.getBlue() - b.getBlue()));
    }

    ::testing::AssertionResult pixelIs (const juce::Image& image, int x, int y, juce::Colour expected, int toleranceLevels)
    {
        const auto actual = image.getPixelAt (x, y);

        if (largestChannelDifference (actual, expected) <= toleranceLevels)
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << actual.toDisplayString (false)
                                             << ", expected " << expected.toDisplayString (false);
    }

    juce::Image canvas (int width, int height, juce::Colour background)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics (image).fillAll (background);
        return image;
    }

    const auto background = argb (0xff808080);
}

//==============================================================================
// A knob slider at the design size passes an area of 145 x 120, so r = 60 - 12 = 48 around
// (72.5, 60). The pointer runs from 0.48 r to 0.85 r over the dark skirt, which spans 0.61 r (the
// cap's edge) to r - 5: at 0.72 r a cream pointer stands out from it.
TEST (LookKnob, ThePointerFollowsTheValueAcrossTheSweep)
{
    vornhardware::Look look;
    juce::Slider slider;

    constexpr int width = 145, height = 120;
    const juce::Point<float> centre (72.5f, 60.0f);
    constexpr float radius = 48.0f;
    constexpr float startAngle = 1.2f * pi, endAngle = 2.8f * pi;  // the framework's default sweep

    const float positions[] = { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f };

    const auto probeFor = [&] (float position) {
        const auto angle = startAngle + position * (endAngle - startAngle);
        return juce::Point<float> (centre.x + 0.72f * radius * std::sin (angle),
                                   centre.y - 0.72f * radius * std::cos (angle))
            .toInt();
    };

    for (const auto position : positions)
    {
        SCOPED_TRACE ("value at " + juce::String (position));
        auto image = canvas (width, height, background);
        {
            juce::Graphics g (image);
            look.drawRotarySlider (g, 0, 0, width, height, position, startAngle, endAngle, slider);
        }

        for (const auto probed : positions)
        {
            const auto probe = probeFor (probed);
            auto closestToPointer = 255;
            auto brightest = 0.0f;

            for (int dy = -1; dy <= 1; ++dy)
            {
                for (int dx = -1; dx <= 1; ++dx)
                {
                    const auto pixel = image.getPixelAt (probe.x + dx, probe.y + dy);
                    closestToPointer = juce::jmin (closestToPointer, largestChannelDifference (pixel, argb (0xffeee5cb)));
                    brightest = juce::jmax (brightest, pixel.getPerceivedBrightness());
                }
            }

            if (probed == position)
                EXPECT_LE (closestToPointer, 24) << "no pointer colour around " << probe.toString();
            else
                EXPECT_LT (brightest, 0.35f) << "something light around " << probe.toString() << ", where the pointer at " << probed << " would be";
        }
    }
}

//==============================================================================
// A switch 32 high has b = 22: the lever's head is 11 x 6 around y = 10 when on and y = 22 when
// off, over a plate from (3, 5) to (33, 27). Where the head is not, the plate shows.
TEST (LookSwitch, TheLeverStandsUpWhenOnAndDownWhenOff)
{
    vornhardware::Look look;
    juce::ToggleButton button;
    button.setBounds (0, 0, 120, 32);
    button.setButtonText ({});

    const juce::Point<float> plateFrom (3.0f, 5.0f), plateTo (33.0f, 27.0f);

    for (const auto on : { true, false })
    {
        SCOPED_TRACE (on ? "on" : "off");
        button.setToggleState (on, juce::dontSendNotification);
        auto image = canvas (120, 32, background);
        {
            juce::Graphics g (image);
            look.drawToggleButton (g, button, false, false);
        }

        for (const auto yc : { 10, 22 })
        {
            const juce::Point<float> pixelCentre (18.5f, (float) yc + 0.5f);
            const auto leverHere = yc == (on ? 10 : 22);
            const auto expected = leverHere
                                    ? gradientAt (0xfff0f0dd, { 13.0f, (float) yc - 3.0f }, 0xff616a60, { 23.0f, (float) yc + 3.0f }, pixelCentre)
                                    : gradientAt (0xffa7a99c, plateFrom, 0xff353d36, plateTo, pixelCentre);

            EXPECT_TRUE (pixelIs (image, 18, yc, expected, gradientToleranceLevels)) << (leverHere ? "lever head" : "plate");
        }
    }
}

//==============================================================================
// A button 80 x 30: the well is (2, 2, 76, 26); the face (4, 3, 72, 22) at rest and (4, 5, 72, 22)
// while down, a vertical gradient from its top colour to 0xff1c201c, with a white edge light on
// the line y = face top + 1 (half in each of the two rows it divides).
TEST (LookPushButton, HoverLightsTheFaceAndPressingSinksItAndDimsItsEdge)
{
    vornhardware::Look look;
    juce::TextButton button;
    button.setBounds (0, 0, 80, 30);
    button.setColour (juce::TextButton::buttonColourId, argb (0xffff0000));  // ignored by the look

    const auto well = argb (0xff111512);

    for (const auto hovered : { false, true })
    {
        for (const auto down : { false, true })
        {
            SCOPED_TRACE (juce::String (hovered ? "hovered" : "not hovered") + (down ? ", down" : ", up"));
            auto image = canvas (80, 30, background);
            {
                juce::Graphics g (image);
                look.drawButtonBackground (g, button, argb (0xffff0000), hovered, down);
            }

            const auto faceTop = down ? 5.0f : 3.0f;
            const auto top = hovered ? 0xff54584fu : 0xff454940u;
            const auto faceAt = [&] (float y) {
                return gradientAt (top, { 4.0f, faceTop }, 0xff1c201c, { 4.0f, faceTop + 22.0f }, { 40.5f, y });
            };

            EXPECT_TRUE (pixelIs (image, 40, (int) faceTop + 8, faceAt (faceTop + 8.5f), flatToleranceLevels + 1)) << "face";

            const auto edgeAlpha = down ? 0.08f : 0.22f;
            const auto edgeLit = [&] (float y) { return over (faceAt (y), juce::Colours::white, 0.5f * edgeAlpha); };
            EXPECT_TRUE (pixelIs (image, 40, (int) faceTop + 1, edgeLit (faceTop + 1.5f), flatToleranceLevels + 1)) << "edge light";

            // Sinking, the face leaves the well's upper rows and takes its lower ones.
            EXPECT_TRUE (pixelIs (image, 40, down ? 3 : 26, well, flatToleranceLevels)) << "well";

            if (down)
                EXPECT_TRUE (pixelIs (image, 40, 26, faceAt (26.5f), flatToleranceLevels + 1)) << "face";
            else
                EXPECT_TRUE (pixelIs (image, 40, 3, edgeLit (3.5f), flatToleranceLevels + 1)) << "face";
        }
    }
}

//==============================================================================
// A fader 60 x 200 has its track (26, 0, 8, 200) around cx = 30; the thumb (13, p - 9, 34, 18)
// carries a line 2 thick from x = 16 to 44 on y = p, which fills rows p - 1 and p.
TEST (LookFader, TheThumbSitsAtTheSliderPositionOverTheTrack)
{
    vornhardware::Look look;
    juce::Slider slider (juce::Slider::LinearVertical, juce::Slider::NoTextBox);

    const auto black = argb (0xff000000);
    const int positions[] = { 50, 150 };

    for (const auto p : positions)
    {
        SCOPED_TRACE ("thumb at " + juce::String (p));
        auto image = canvas (60, 200, black);
        {
            juce::Graphics g (image);
            look.drawLinearSlider (g, 0, 0, 60, 200, (float) p, 0.0f, 200.0f, juce::Slider::LinearVertical, slider);
        }

        const auto thumb = [p] (float y) {
            return gradientAt (0xffd1d0c1, { 30.0f, (float) p - 9.0f }, 0xff656c60, { 30.0f, (float) p + 9.0f }, { 40.5f, y });
        };

        EXPECT_TRUE (pixelIs (image, 24, p - 1, argb (0xff272e25), flatToleranceLevels)) << "thumb line";
        EXPECT_TRUE (pixelIs (image, 36, p, argb (0xff272e25), flatToleranceLevels)) << "thumb line";
        EXPECT_TRUE (pixelIs (image, 40, p - 5, thumb ((float) p - 4.5f), gradientToleranceLevels)) << "thumb face";
        EXPECT_TRUE (pixelIs (image, 29, p == 50 ? 100 : 110, argb (0xff151a16), flatToleranceLevels)) << "track";

        for (const auto other : positions)
        {
            if (other == p)
                continue;

            EXPECT_TRUE (pixelIs (image, 24, other - 1, black, flatToleranceLevels)) << "no thumb at " << other;
            EXPECT_TRUE (pixelIs (image, 40, other - 5, black, flatToleranceLevels)) << "no thumb at " << other;
        }
    }
}

//==============================================================================
TEST (LookColours, SixColoursOfTheBaseSchemeChangeAndTheRestStay)
{
    const vornhardware::Look look;
    const juce::LookAndFeel_V4 base;

    const std::pair<int, uint32> changed[] = {
        { juce::Slider::textBoxTextColourId, 0xffeee7d3 },
        { juce::Slider::textBoxBackgroundColourId, 0xff242825 },
        // clang-format off
        { juce::Slider::textBoxOutlineColourId,    0xff71716a },
        { juce::TextButton::textColourOffId,       0xffeee7d3 },
        { juce::ComboBox::backgroundColourId,      0xff282c29 },
        { juce::ComboBox::outlineColourId,         0xff73736c },
        // clang-format on
    };

    for (const auto& [id, value] : changed)
        EXPECT_EQ (look.findColour (id).getARGB(), value) << "colour 0x" << juce::String::toHexString (id);

    for (const auto id : { (int) juce::TextButton::buttonColourId, (int) juce::TextButton::textColourOnId,
                           (int) juce::ComboBox::textColourId, (int) juce::Slider::thumbColourId,
                           (int) juce::PopupMenu::backgroundColourId, (int) juce::Label::textColourId })
        EXPECT_EQ (look.findColour (id), base.findColour (id)) << "colour 0x" << juce::String::toHexString (id);
}
