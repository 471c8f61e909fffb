// What the user sees: the editor's picture against reference renderings kept beside the tests, and
// the timer's partial repaints against a full redraw.
#include "EditorRig.h"

#include <paintrig/RepaintRecorder.h>

#include <gtest/gtest.h>

#include <iostream>

namespace
{
    // Layers rendered once and copied later can move an antialiased edge by a few levels; a fault
    // (a missing shape, a shifted text, a wrong colour) moves hundreds of pixels by far more.
    constexpr int largestChannelDifference = 8;
    constexpr double largestMeanDifference = 0.1;

    struct Difference
    {
        int largest = 0;    // of any channel of any pixel, 0 to 255
        double mean = 0.0;  // over every channel of every pixel
        int pixels = 0;     // pixels that differ at all
        juce::Rectangle<int> where;

        juce::String describe() const
        {
            return "largest " + juce::String (largest) + ", mean " + juce::String (mean, 4) + ", "
                 + juce::String (pixels) + " pixels within " + where.toString();
        }
    };

    Difference compare (const juce::Image& a, const juce::Image& b)
    {
        Difference d;
        juce::int64 sum = 0;
        const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly), pb (b, juce::Image::BitmapData::readOnly);

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
            {
                const auto p = pa.getPixelColour (x, y), q = pb.getPixelColour (x, y);
                const int channels[] = { std::abs (p.getRed() - q.getRed()),
                                         std::abs (p.getGreen() - q.getGreen()),
                                         std::abs (p.getBlue() - q.getBlue()) };
                const auto largest = *std::max_element (std::begin (channels), std::end (channels));

                if (largest > 0)
                {
                    ++d.pixels;
                    d.where = d.where.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : d.where.getUnion ({ x, y, 1, 1 });
                }

                d.largest = juce::jmax (d.largest, largest);
                sum += channels[0] + channels[1] + channels[2];
            }

        d.mean = (double) sum / (3.0 * a.getWidth() * a.getHeight());
        return d;
    }

    /** The editor as a window shows it with pixelScale physical pixels per unit. */
    juce::Image render (Editor& editor, float pixelScale = 1.0f)
    {
        return editor.createComponentSnapshot (editor.getLocalBounds(), true, pixelScale);
    }

    void showMeters (EditorRig& rig, float gainReductionDb, float inputPeak, float outputPeak, int ticks)
    {
        rig.processor.meterGainReductionDb = gainReductionDb;
        rig.processor.meterInputPeak = inputPeak;
        rig.processor.meterOutputPeak = outputPeak;

        for (int i = 0; i < ticks; ++i)
            rig.editor().timerCallback();
    }

    struct Size
    {
        int width, height;
    };
    constexpr Size sizes[] = { { 880, 384 }, { 1100, 480 }, { 1650, 720 } };

    juce::Image referencePicture (int width, int height)
    {
        // Rendered by tarsel-snapshot --size WxH --gain-reduction 6.5 --input-peak 0.5 --output-peak 1
        // when every part of the faceplate was still drawn at every repaint.
        const auto name = "editor-" + juce::String (width) + "x" + juce::String (height) + ".png";
        return juce::ImageFileFormat::loadFrom (juce::File (TARSEL_FIXTURES).getChildFile ("editor").getChildFile (name));
    }

    /** Sets every pixel of an area to one colour, so that two pictures are compared without it. */
    void blank (juce::Image& image, juce::Rectangle<int> area)
    {
        image.clear (area, juce::Colours::magenta);
    }

    constexpr int cornerResizerSize = 18;  // the framework's, at the window's bottom-right corner
}

TEST (EditorPicture, MatchesTheReferenceRenderingAtEverySize)
{
#if JUCE_MAJOR_VERSION >= 8
    // The references are JUCE 7's rendering, which the product ships with. JUCE 8 lays text out
    // with an engine of its own and sets most of the faceplate's texts a pixel higher: every pixel
    // that differs from a reference lies in a text, while shapes, colours and meter match.
    GTEST_SKIP() << "reference pictures rendered by JUCE 7: JUCE 8 places text differently";
#endif

    // The references are drawn in the typeface the tests name (TestMain.cpp), whatever else the
    // machine has installed.
    ASSERT_EQ (EditorLayout::faceplateFont (16.0f).getTypefacePtr()->getName(), "DejaVu Sans");

    for (const auto& size : sizes)
    {
        const auto name = "editor-" + juce::String (size.width) + "x" + juce::String (size.height) + ".png";
        SCOPED_TRACE (name);

        const auto reference = referencePicture (size.width, size.height);
        ASSERT_TRUE (reference.isValid());

        EditorRig rig;
        rig.editor().setSize (size.width, size.height);
        showMeters (rig, 6.5f, 0.5f, 1.0f, 150);
        const auto picture = render (rig.editor());
        ASSERT_EQ (picture.getBounds(), reference.getBounds());

        const auto d = compare (picture, reference);
        EXPECT_LE (d.largest, largestChannelDifference) << d.describe();
        EXPECT_LT (d.mean, largestMeanDifference) << d.describe();
        std::cout << name << " against the reference: " << d.describe() << "\n";
    }
}

TEST (EditorPicture, AWindowOfOtherProportionsShowsTheFaceplateWholeInTheSurround)
{
    struct Forced
    {
        Size window, faceplate;
        juce::Point<int> at;
    };
    const Forced cases[] = {
        { { 1500, 480 }, { 1100, 480 }, { 200, 0 } },  // wider: bands left and right
        { { 1650, 900 }, { 1650, 720 }, { 0, 90 } },   // taller: bands above and below
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.window.width) + "x" + juce::String (c.window.height));

        // The editor in a window of the faceplate's own proportions, drawn by the same framework
        // (the reference files are held to that elsewhere).
        EditorRig alone;
        alone.editor().setSize (c.faceplate.width, c.faceplate.height);
        showMeters (alone, 6.5f, 0.5f, 1.0f, 150);
        auto reference = render (alone.editor());

        EditorRig rig;
        rig.editor().setSize (c.window.width, c.window.height);
        showMeters (rig, 6.5f, 0.5f, 1.0f, 150);
        auto picture = render (rig.editor());

        // The window's corner resizer stands over the faceplate's corner in the window of its own
        // proportions only.
        const juce::Rectangle<int> faceplate (c.at.x, c.at.y, c.faceplate.width, c.faceplate.height);
        auto shown = picture.getClippedImage (faceplate).createCopy();
        const auto faceplateCorner = reference.getBounds().removeFromBottom (cornerResizerSize).removeFromRight (cornerResizerSize);
        blank (shown, faceplateCorner);
        blank (reference, faceplateCorner);

        const auto d = compare (shown, reference);
        EXPECT_LE (d.largest, largestChannelDifference) << d.describe();
        EXPECT_LT (d.mean, largestMeanDifference) << d.describe();

        // Around it, only the surround and the resizer in the window's corner.
        const auto windowCorner = picture.getBounds().removeFromBottom (cornerResizerSize).removeFromRight (cornerResizerSize);
        int otherPixels = 0;

        for (int y = 0; y < picture.getHeight(); ++y)
            for (int x = 0; x < picture.getWidth(); ++x)
                if (! faceplate.contains (x, y) && ! windowCorner.contains (x, y) && picture.getPixelAt (x, y) != juce::Colour (0xff303738))
                    ++otherPixels;

        EXPECT_EQ (otherPixels, 0) << "pixels around the faceplate that are not the surround";
    }
}

// A host's display scale (a VST3 host's content scale, an LV2 host's scale factor, Windows' DPI)
// makes the window's pixels smaller: the editor then shows, pixel for pixel, what an editor of as
// many units shows, drawn at that resolution, not a smaller picture enlarged. Only the controls
// differ, since the value boxes and captions keep their size in units.
TEST (EditorPicture, AtAPixelScaleTheFaceplateIsDrawnAtThatResolution)
{
    for (const auto scale : { 1.25f, 1.5f, 2.0f })
    {
        SCOPED_TRACE ("scale " + juce::String (scale));

        EditorRig scaled;
        scaled.editor().setScaleFactor (scale);
        showMeters (scaled, 6.5f, 0.5f, 1.0f, 150);
        auto picture = render (scaled.editor(), scale);

        EditorRig larger;
        larger.editor().setSize (juce::roundToInt (1100 * scale), juce::roundToInt (480 * scale));
        showMeters (larger, 6.5f, 0.5f, 1.0f, 150);
        auto expected = render (larger.editor());
        ASSERT_EQ (picture.getBounds(), expected.getBounds());

        // The controls of both, in physical pixels, with a margin for their antialiased edges.
        juce::RectangleList<int> controls;

        for (auto* child : scaled.editor().getChildren())
            if (child->isVisible())
                controls.add ((child->getBounds().toFloat() * scale).getSmallestIntegerContainer().expanded (2));

        for (auto* child : larger.editor().getChildren())
            if (child->isVisible())
                controls.add (child->getBounds().expanded (2));

        for (const auto& area : controls)
        {
            blank (picture, area);
            blank (expected, area);
        }

        const auto d = compare (picture, expected);
        EXPECT_LE (d.largest, largestChannelDifference) << d.describe();
        EXPECT_LT (d.mean, largestMeanDifference) << d.describe();
        std::cout << "at scale " << scale << " against the larger editor: " << d.describe() << "\n";
    }
}

TEST (EditorPicture, TimerRepaintsExactlyWhatChanged)
{
    struct Step
    {
        float gainReductionDb, inputPeak, outputPeak;
        int ticks;
        bool still;
    };
    const Step steps[] = {
        { 0.0f, 0.0f, 0.0f, 3, true },      // silence: nothing moves, nothing is drawn
        { 12.0f, 0.9f, 0.5f, 8, false },    // the needle swings left, the readouts change
        { 12.0f, 0.9f, 1.0f, 1, false },    // the over lamp lights
        { 12.0f, 0.9f, 1.0f, 150, false },  // the needle settles
        { 12.0f, 0.9f, 1.0f, 3, true },     // settled: nothing is drawn
        { 0.0f, 0.001f, 2.0f, 6, false },   // back to the right, readouts of other widths
        { 30.0f, 0.0f, 0.25f, 4, false },   // pinned at the left end, the lamp goes out
    };

    struct Window
    {
        int width, height;
        float pixelScale;  // physical pixels per unit, the host's display scale
    };
    const Window windows[] = {
        { 880, 384, 1.0f },
        { 1650, 720, 1.0f },
        { 1100, 480, 1.25f },
        { 1200, 680, 1.5f },  // a window of other proportions
        { 1100, 480, 2.0f },
    };

    for (const auto& window : windows)
    {
        SCOPED_TRACE (juce::String (window.width) + "x" + juce::String (window.height) + " at " + juce::String (window.pixelScale));
        EditorRig rig;
        auto& editor = rig.editor();
        editor.setSize (window.width, window.height);
        editor.setScaleFactor (window.pixelScale);
        editor.setVisible (true);
        auto screen = render (editor, window.pixelScale);

        for (const auto& step : steps)
        {
            for (int tick = 0; tick < step.ticks; ++tick)
            {
                SCOPED_TRACE ("step " + juce::String ((int) (&step - steps)) + ", tick " + juce::String (tick));
                const auto areas = paintrig::repaintedBy (editor, [&] { showMeters (rig, step.gainReductionDb, step.inputPeak, step.outputPeak, 1); });

                if (step.still)
                {
                    EXPECT_TRUE (areas.isEmpty()) << areas.getBounds().toString();
                }

                for (auto* child : editor.getChildren())
                {
                    if (child->isVisible())
                    {
                        EXPECT_FALSE (areas.intersects (child->getBounds())) << child->getName() << " repainted by a tick";
                    }
                }

                paintrig::repaintAreas (editor, screen, areas, window.pixelScale);

                // A long step is compared at its end, when every tick's repaint has reached the screen.
                if (step.ticks <= 10 || tick == step.ticks - 1)
                {
                    const auto d = compare (screen, render (editor, window.pixelScale));
                    ASSERT_EQ (d.pixels, 0) << "stale pixels: " << d.describe();
                }
            }
        }
    }
}
