// The faceplate as drawn: its texture, the meter's geometry, the readouts, and a rendered snapshot
// checked pixel by pixel against the layout.
#include "EditorRig.h"

#include <editor/EditorLayout.h>
#include <editor/FaceplateTexture.h>
#include <editor/MeterFeed.h>
#include <look/Meter.h>
#include <look/Palette.h>

#include <gtest/gtest.h>

namespace
{
    using Point = juce::Point<float>;

    constexpr float geometryToleranceUnits = 1.0e-3f;

    float brightness (const juce::Image& image, int x, int y)
    {
        return image.getPixelAt (x, y).getPerceivedBrightness();
    }

    /** Mean perceived brightness over a rectangle of an image. */
    float meanBrightness (const juce::Image& image, juce::Rectangle<int> area)
    {
        double sum = 0.0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                sum += brightness (image, x, y);
        return (float) (sum / (double) (area.getWidth() * area.getHeight()));
    }

    /** The darkest pixel in a rectangle: ink, a needle or a knob body shows up here. */
    float darkest (const juce::Image& image, juce::Rectangle<int> area)
    {
        auto result = 1.0f;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                result = juce::jmin (result, brightness (image, x, y));
        return result;
    }

    float darkestAround (const juce::Image& image, Point p, float scale = 1.0f)
    {
        return darkest (image, juce::Rectangle<int> (3, 3).withCentre ((p * scale).roundToInt()));
    }

    juce::Image snapshot (EditorRig& rig)
    {
        return rig.editor().createComponentSnapshot (rig.editor().getLocalBounds(), true, 1.0f);
    }

    /** The point where the needle at a position crosses the horizontal line y, in design units. */
    Point needleAt (float position, float y)
    {
        const vornhardware::MeterScale scale (EditorLayout::meterArea);
        const auto tip = scale.needleTip (position);
        const auto t = (scale.pivot.y - y) / (scale.pivot.y - tip.y);
        return { scale.pivot.x + t * (tip.x - scale.pivot.x), y };
    }

    // Thresholds between the light panel or meter face and dark ink, needles and knob bodies.
    constexpr float inkBelow = 0.35f, lightAbove = 0.5f;

    /** The faceplate's texture drawn the plain way, every stroke and grain through the framework's
        renderer, from the same seeded numbers in the same order: what the texture must equal.
    */
    juce::Image textureThroughTheRenderer()
    {
        constexpr int width = 1100, height = 480;
        const auto base = vornhardware::palette::panelBase;
        juce::Image image (juce::Image::RGB, width, height, true);
        juce::Graphics g (image);

        juce::ColourGradient light (base.brighter (0.24f), 0.0f, 0.0f, base.darker (0.26f), (float) width, (float) height, false);
        light.addColour (0.4, base.brighter (0.07f));
        light.addColour (0.65, base);
        g.setGradientFill (light);
        g.fillAll();

        juce::Random random (6201);

        for (int y = 0; y < height; ++y)
        {
            g.setColour ((y % 2 == 0 ? juce::Colours::black : juce::Colours::white).withAlpha (random.nextFloat() * 0.035f));
            g.drawHorizontalLine (y, 0.0f, (float) width);
        }

        for (int i = 0; i < width * height / 5; ++i)
        {
            const auto x = random.nextInt (width);
            const auto y = random.nextInt (height);
            g.setColour ((i % 2 == 0 ? juce::Colours::black : juce::Colours::white).withAlpha (random.nextFloat() * 0.035f));
            g.fillRect (x, y, random.nextInt (9) + 1, 1);
        }

        for (int i = 0; i < 65; ++i)
        {
            const auto x = (float) random.nextInt (width);
            const auto y = (float) random.nextInt (height);
            g.setColour (juce::Colours::white.withAlpha (0.045f));
            g.drawLine (x, y, x + 4.0f + 24.0f * random.nextFloat(), y + 0.3f, 0.45f);
        }

        g.setColour (juce::Colours::white.withAlpha (0.32f));
        g.drawLine (31.0f, 2.0f, 1069.0f, 2.0f, 1.0f);
        g.setColour (juce::Colours::black.withAlpha (0.45f));
        g.drawLine (31.0f, 477.0f, 1069.0f, 477.0f, 2.0f);
        return image;
    }
}

//==============================================================================
TEST (FaceplateTexture, DeterministicAndLitFromTheTopLeft)
{
    const auto first = buildFaceplateTexture();
    const auto second = buildFaceplateTexture();

    ASSERT_EQ (first.getFormat(), juce::Image::RGB);
    ASSERT_EQ (first.getBounds(), juce::Rectangle<int> (0, 0, 1100, 480));

    const juce::Image::BitmapData a (first, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData b (second, juce::Image::BitmapData::readOnly);
    auto differing = 0;
    for (int y = 0; y < 480; ++y)
        differing += std::memcmp (a.getLinePointer (y), b.getLinePointer (y), (size_t) (1100 * a.pixelStride)) != 0 ? 1 : 0;
    EXPECT_EQ (differing, 0) << "rows differ between two builds";

    EXPECT_GT (meanBrightness (first, { 0, 0, 100, 100 }), meanBrightness (first, { 1000, 380, 100, 100 }) + 0.1f);

    // The light upper edge (y = 2) and the shadowed lower edge (y = 477) run from x = 31 to 1069
    // only: a row's lift is its brightness there over its brightness beside the frame, which
    // cancels the row lines and the gradient.
    const auto lift = [&first] (int y) {
        return meanBrightness (first, { 40, y, 1020, 1 }) - meanBrightness (first, { 3, y, 25, 1 });
    };

    EXPECT_GT (lift (1) + lift (2) - lift (5) - lift (6), 0.04f);
    EXPECT_LT (lift (476) + lift (477) - lift (472) - lift (473), -0.4f);
}

TEST (FaceplateTexture, EveryPixelAsTheFrameworksRendererDrawsIt)
{
    // The grain is blended into the pixels directly, for speed: the same picture, to the bit,
    // grains that run past the right-hand edge included.
    const auto built = buildFaceplateTexture();
    const auto reference = textureThroughTheRenderer();
    ASSERT_EQ (built.getBounds(), reference.getBounds());

    auto differing = 0;
    juce::String first;

    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 1100; ++x)
            if (built.getPixelAt (x, y) != reference.getPixelAt (x, y) && differing++ == 0)
                first << x << ", " << y << ": " << built.getPixelAt (x, y).toDisplayString (false) << " against "
                      << reference.getPixelAt (x, y).toDisplayString (false);

    EXPECT_EQ (differing, 0) << "pixels differ, the first at " << first;
}

//==============================================================================
TEST (MeterGeometry, ScaleAndNeedleOnTheFaceplatesMeter)
{
    const vornhardware::MeterScale scale (EditorLayout::meterArea);
    const auto pivotY = 128.0 + 1.6 * 122.0;
    const auto ry = 1.17 * 122.0;
    const auto sinEnd = std::sin (0.92), cosEnd = std::cos (0.92);

    EXPECT_NEAR (scale.pivot.x, 550.0f, geometryToleranceUnits);
    EXPECT_NEAR (scale.pivot.y, pivotY, geometryToleranceUnits);
    EXPECT_NEAR (scale.radiusAcross, 129.0f, geometryToleranceUnits);
    EXPECT_NEAR (scale.radiusUp, ry, geometryToleranceUnits);

    struct Case
    {
        float position;
        double x, y;
    };
    const Case cases[] = {
        // clang-format off
        { 1.0f,   550.0 + 129.0 * sinEnd, pivotY - (ry + 8.0) * cosEnd },   // at rest, about (653, 232)
        { 0.5f,   550.0,                  pivotY - (ry + 8.0) },            // straight up at 10 dB
        { 0.0f,   550.0 - 129.0 * sinEnd, pivotY - (ry + 8.0) * cosEnd },
        { 1.7f,   550.0 + 129.0 * sinEnd, pivotY - (ry + 8.0) * cosEnd },   // pinned, never beyond
        { -3.0f,  550.0 - 129.0 * sinEnd, pivotY - (ry + 8.0) * cosEnd },
        // clang-format on
    };

    for (const auto& c : cases)
    {
        const auto tip = scale.needleTip (c.position);
        EXPECT_NEAR (tip.x, c.x, geometryToleranceUnits) << "position " << c.position;
        EXPECT_NEAR (tip.y, c.y, geometryToleranceUnits) << "position " << c.position;
    }

    // Pinned needles use the scale's end directions exactly.
    EXPECT_EQ (scale.needleTip (1.7f), scale.needleTip (100.0f));
    EXPECT_EQ (vornhardware::needleDirection (-0.01f).sine, -vornhardware::MeterScale::endSine);
    EXPECT_EQ (vornhardware::needleDirection (1.01f).cosine, vornhardware::MeterScale::endCosine);

    // The arc runs from about (447, 237) over (550, 180) to about (653, 237).
    const auto left = scale.pointAt (-vornhardware::MeterScale::endSine, vornhardware::MeterScale::endCosine);
    EXPECT_NEAR (left.x, 550.0 - 129.0 * sinEnd, geometryToleranceUnits);
    EXPECT_NEAR (left.y, pivotY - ry * cosEnd, geometryToleranceUnits);
    EXPECT_NEAR (scale.pointAt (0.0f, 1.0f).y, pivotY - ry, geometryToleranceUnits);
}

TEST (MeterGeometry, NeedlePositionAndEasing)
{
    const std::pair<float, float> positions[] = { { 0.0f, 1.0f }, { 10.0f, 0.5f }, { 20.0f, 0.0f }, { 35.0f, 0.0f }, { -2.0f, 1.0f }, { std::nanf (""), 1.0f } };
    for (const auto& [db, position] : positions)
        EXPECT_EQ (MeterFeed::meterPosition (db), position) << db << " dB";

    // A steady 6 dB from rest is shown as 5.9 dB or more after 19 ticks, and never overshoots.
    auto shownDb = 0.0f;
    for (int tick = 1; tick <= 19; ++tick)
        shownDb = MeterFeed::easedGainReduction (shownDb, 6.0f);

    EXPECT_NEAR (shownDb, 6.0 * (1.0 - std::pow (0.8, 19)), 1.0e-4);
    EXPECT_GE (shownDb, 5.9f);
    EXPECT_LT (shownDb, 6.0f);
}

TEST (Readouts, LevelsInDbfsAndTheOverLamp)
{
    struct Case
    {
        float peak;
        const char* in;
        const char* out;
        bool over;
    };
    const Case cases[] = {
        // clang-format off
        { 0.0f,    "IN  -90.0 dBFS",  "OUT  -90.0 dBFS",  false },   // silence reads the floor
        { 1.0e-6f, "IN  -90.0 dBFS",  "OUT  -90.0 dBFS",  false },   // -120 dB, below the floor
        { 0.5f,    "IN  -6.0 dBFS",   "OUT  -6.0 dBFS",   false },
        { 0.999f,  "IN  -0.0 dBFS",   "OUT  -0.0 dBFS",   false },
        { 1.0f,    "IN  0.0 dBFS",    "OUT  0.0 dBFS",    true },
        { 2.0f,    "IN  6.0 dBFS",    "OUT  6.0 dBFS",    true },
        // clang-format on
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (MeterFeed::levelReadout ("IN  ", c.peak), c.in);
        EXPECT_EQ (MeterFeed::levelReadout ("OUT  ", c.peak), c.out);
        EXPECT_EQ (MeterFeed::overLampLit (c.peak), c.over) << c.peak;
    }
}

//==============================================================================
TEST (EditorSnapshot, MeterKnobsAndTextsStandWhereTheLayoutSays)
{
    for (const auto& [width, height] : { std::pair { 1100, 480 }, { 1650, 720 } })
    {
        SCOPED_TRACE (juce::String (width) + "x" + juce::String (height));
        EditorRig rig;
        rig.editor().setSize (width, height);
        const auto scale = (float) width / 1100.0f;
        const auto image = snapshot (rig);
        ASSERT_EQ (image.getWidth(), width);

        const auto design = [scale] (juce::Rectangle<int> r) { return (r.toFloat() * scale).toNearestInt(); };

        // The meter's face: bright and warm in its middle, above the needle's pivot.
        const auto face = image.getPixelAt ((int) (550 * scale), (int) (150 * scale));
        EXPECT_GT (face.getPerceivedBrightness(), 0.7f);
        EXPECT_GT ((int) face.getRed() - (int) face.getBlue(), 25);

        const auto bounds = EditorLayout::boundsFor (width, height);

        for (size_t i = 0; i < bounds.knobs.size(); ++i)
        {
            SCOPED_TRACE ("knob " + juce::String ((int) i));
            // The knob's drawing area is its bounds less the 25-pixel text box under it.
            const auto knob = bounds.knobs[i].toFloat();
            const auto rotaryHeight = knob.getHeight() - 25.0f;
            const Point centre (knob.getCentreX(), knob.getY() + 0.5f * rotaryHeight);
            const auto r = 0.5f * juce::jmin (knob.getWidth(), rotaryHeight) - 12.0f;

            EXPECT_GT (darkestAround (image, centre), lightAbove) << "metal cap";
            EXPECT_LT (darkestAround (image, centre.translated (-0.8f * r, 0.0f)), inkBelow) << "black skirt";
            EXPECT_GT (darkestAround (image, centre.translated (-r - 14.0f * scale, 0.0f)), lightAbove) << "panel beside it";

            EXPECT_LT (darkest (image, bounds.captions[i]), inkBelow) << "caption text";
        }

        EXPECT_LT (darkest (image, design ({ 55, 35, 540, 48 })), inkBelow) << "title";
        EXPECT_LT (darkest (image, design ({ 738, 136, 275, 23 })), inkBelow) << "input readout";
        EXPECT_LT (darkest (image, design ({ 738, 159, 260, 23 })), inkBelow) << "output readout";
        EXPECT_GT (darkest (image, design ({ 60, 228, 280, 26 })), lightAbove) << "bare panel under the caption";
    }
}

TEST (EditorSnapshot, TheTimerFeedsTheNeedleAndTheOverLamp)
{
    EditorRig rig;
    EXPECT_TRUE (rig.editor().isTimerRunning());
    EXPECT_EQ (rig.editor().getTimerInterval(), 1000 / 30);

    const Point lamp (1010.0f, 170.0f);
    const auto restingNeedle = needleAt (1.0f, 245.0f);

    // After 19 ticks of a steady 6 dB the needle shows 6 (1 - 0.8^19) dB.
    const auto shownDb = 6.0f * (1.0f - std::pow (0.8f, 19.0f));
    const auto deflectedNeedle = needleAt (MeterFeed::meterPosition (shownDb), 215.0f);

    auto image = snapshot (rig);
    EXPECT_LT (darkestAround (image, restingNeedle), inkBelow) << "needle at rest over the 0";
    EXPECT_GT (darkestAround (image, deflectedNeedle), lightAbove);
    EXPECT_EQ (image.getPixelAt (1010, 170), vornhardware::palette::ledOff) << "over lamp dark";

    rig.processor.meterGainReductionDb = 6.0f;
    rig.processor.meterOutputPeak = 1.0f;

    for (int tick = 0; tick < 19; ++tick)
        rig.editor().timerCallback();

    image = snapshot (rig);
    EXPECT_GT (darkestAround (image, restingNeedle), lightAbove);
    EXPECT_LT (darkestAround (image, deflectedNeedle), inkBelow) << "needle at " << shownDb << " dB";
    EXPECT_EQ (image.getPixelAt ((int) lamp.x, (int) lamp.y), vornhardware::palette::ledOn) << "over lamp lit at full scale";

    // Peaks are shown as they are, not eased.
    rig.processor.meterOutputPeak = 0.99f;
    rig.editor().timerCallback();
    EXPECT_EQ (snapshot (rig).getPixelAt ((int) lamp.x, (int) lamp.y), vornhardware::palette::ledOff);
}
