// A part of the editor's painting kept as pixels at the window's own resolution.
#include "PixelLayer.h"

void PixelLayer::render (juce::Rectangle<float> area, float pixelScale, juce::Image::PixelFormat format,
                         const std::function<void (juce::Graphics&)>& draw)
{
    const auto pixels = (area * pixelScale).getSmallestIntegerContainer();
    image = juce::Image (format, juce::jmax (1, pixels.getWidth()), juce::jmax (1, pixels.getHeight()), true);
    originPx = pixels.getPosition();
    scale = pixelScale;

    // At a scale of 1 this is a whole-pixel shift, so every shape lands on the same pixels as it
    // would in the window.
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (pixelScale).translated ((float) -originPx.x, (float) -originPx.y));
    draw (g);
}

void PixelLayer::drawTo (juce::Graphics& g) const
{
    if (scale == 1.0f)
        g.drawImageAt (image, originPx.x, originPx.y);
    else
        g.drawImageTransformed (image, juce::AffineTransform::translation ((float) originPx.x, (float) originPx.y)
                                           .scaled (1.0f / scale));
}
