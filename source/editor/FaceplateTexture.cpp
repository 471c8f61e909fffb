// The faceplate's brushed texture, rendered once per editor.
#include "FaceplateTexture.h"

#include "EditorLayout.h"
#include "../look/Palette.h"

juce::Image buildFaceplateTexture()
{
    using namespace vornhardware;
    constexpr int width = EditorLayout::designWidth;
    constexpr int height = EditorLayout::designHeight;

    const auto base = palette::panelBase;
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);

    juce::ColourGradient light (base.brighter (0.24f), 0.0f, 0.0f, base.darker (0.26f), (float) width, (float) height, false);
    light.addColour (0.4, base.brighter (0.07f));
    light.addColour (0.65, base);
    g.setGradientFill (light);
    g.fillAll();

    juce::Random random (6201);

    // A light panel gets faint grain in short dashes; a dark one would get single dots.
    const auto lightPanel = base.getPerceivedBrightness() > 0.48f;
    const auto rowFactor = lightPanel ? 0.035f : 0.018f;
    const auto black = juce::Colours::black;
    const auto white = juce::Colours::white;

    {
        // The row lines and a hundred thousand grains are blended into the pixels directly, with
        // the pixel format's own blend, as the framework's renderer blends a whole-pixel rectangle
        // of a translucent colour: the same picture as filling each through the renderer, for a
        // small part of the cost.
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
        const auto blendRun = [&pixels] (int x, int y, int length, juce::Colour colour) {
            const auto argb = colour.getPixelARGB();
            auto* pixel = reinterpret_cast<juce::PixelRGB*> (pixels.getPixelPointer (x, y));

            for (auto n = juce::jmin (length, width - x); --n >= 0; pixel = juce::addBytesToPointer (pixel, pixels.pixelStride))
                pixel->blend (argb);
        };

        for (int y = 0; y < height; ++y)
        {
            const auto a = random.nextFloat();
            blendRun (0, y, width, (y % 2 == 0 ? black : white).withAlpha (a * rowFactor));
        }

        for (int i = 0; i < width * height / 5; ++i)
        {
            const auto x = random.nextInt (width);
            const auto y = random.nextInt (height);
            const auto a = random.nextFloat();
            const auto length = lightPanel ? random.nextInt (9) + 1 : 1;
            blendRun (x, y, length, (i % 2 == 0 ? black : white).withAlpha (a * 0.035f));
        }
    }

    for (int i = 0; i < 65; ++i)
    {
        const auto x = (float) random.nextInt (width);
        const auto y = (float) random.nextInt (height);
        g.setColour (white.withAlpha (0.045f));
        const auto length = random.nextFloat();
        g.drawLine (x, y, x + 4.0f + 24.0f * length, y + 0.3f, 0.45f);
    }

    g.setColour (white.withAlpha (0.32f));
    g.drawLine (31.0f, 2.0f, 1069.0f, 2.0f, 1.0f);
    g.setColour (black.withAlpha (0.45f));
    g.drawLine (31.0f, 477.0f, 1069.0f, 477.0f, 2.0f);

    return image;
}
