// A part of the editor's painting kept as pixels at the window's own resolution, so that a repaint
// copies it instead of drawing it again.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

class PixelLayer final
{
public:
    /** The pixel format of the window's own image on this platform (JUCE's X11 windows render
        into ARGB images, its Windows windows into RGB ones), so that copying a layer into it is a
        plain copy, not a conversion.
    */
    static constexpr auto windowFormat =
#if JUCE_WINDOWS
        juce::Image::RGB;
#else
        juce::Image::ARGB;
#endif

    PixelLayer() = default;

    /** Renders an area of a component, given in the component's coordinates, at pixelScale
        physical pixels per unit; draw paints in the component's coordinates.
    */
    void render (juce::Rectangle<float> area, float pixelScale, juce::Image::PixelFormat format,
                 const std::function<void (juce::Graphics&)>& draw);

    /** Copies the layer to where it was rendered from; g draws in the component's coordinates. */
    void drawTo (juce::Graphics& g) const;

    /** Lets the pixels go, until the next render. */
    void clear() { image = {}; }

    bool isRenderedAt (float pixelScale) const noexcept { return image.isValid() && scale == pixelScale; }
    float getPixelScale() const noexcept { return scale; }

private:
    juce::Image image;
    juce::Point<int> originPx;  // the image's top-left corner in physical pixels of the component
    float scale = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PixelLayer)
};
