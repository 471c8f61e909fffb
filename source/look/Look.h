// The hardware look of the editor's controls: knurled knobs, a metal toggle switch, sunken push
// buttons and a vertical fader.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vornhardware
{
    // Replaces four drawing callbacks of JUCE's stock look and leaves the rest to the base class.
    // It adds no state of its own, so one instance can serve many components, but it must outlive
    // its use by them, since JUCE components do not own their look.
    class Look final : public juce::LookAndFeel_V4
    {
    public:
        Look();

        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                                   bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

        void drawToggleButton (juce::Graphics&, juce::ToggleButton&,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

        void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                               float sliderPos, float minSliderPos, float maxSliderPos,
                               juce::Slider::SliderStyle, juce::Slider&) override;

        // Here sliderPos is a proportion of the travel, whereas drawLinearSlider receives a pixel
        // coordinate.
        void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                               float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Look)
    };
}
