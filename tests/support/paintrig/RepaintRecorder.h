// Records which areas of a component are marked for repainting, so tests and benchmarks can redraw
// just those areas as a window would.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace paintrig
{
    /** Installed as a component's cached image, it hears every repaint request of the component
        and its children, in the component's coordinates, and draws nothing itself: remove it
        before painting.
    */
    class RepaintRecorder final : public juce::CachedComponentImage
    {
    public:
        RepaintRecorder (juce::Component& c, juce::RectangleList<int>& areasToFill)
            : component (c), areas (areasToFill) {}

        // clang-format off
        void paint (juce::Graphics&) override               {}
        bool invalidateAll() override                       { areas.add (component.getLocalBounds()); return true; }
        bool invalidate (const juce::Rectangle<int>& area) override { areas.add (area); return true; }
        void releaseResources() override                    {}
        // clang-format on

    private:
        juce::Component& component;
        juce::RectangleList<int>& areas;
    };

    /** The areas of a visible component that run asks to repaint. */
    template <typename Function>
    juce::RectangleList<int> repaintedBy (juce::Component& component, Function&& run)
    {
        juce::RectangleList<int> areas;
        component.setCachedComponentImage (new RepaintRecorder (component, areas));
        areas.clear();  // installing it repaints the whole component
        run();
        component.setCachedComponentImage (nullptr);
        return areas;
    }

    /** Paints a component into an image of its size at pixelScale physical pixels per unit, as a
        window would, but only within areas: like a window, it grows each area to whole physical
        pixels and paints them with the component scaled.
    */
    inline void repaintAreas (juce::Component& component, juce::Image& screen, const juce::RectangleList<int>& areas,
                              float pixelScale = 1.0f)
    {
        juce::RectangleList<int> pixels;

        for (const auto& area : areas)
            pixels.add ((area.toFloat() * pixelScale).getSmallestIntegerContainer());

        juce::Graphics g (screen);

        if (g.reduceClipRegion (pixels))
        {
            g.addTransform (juce::AffineTransform::scale (pixelScale));
            component.paintEntireComponent (g, true);
        }
    }
}
