// The hardware look of the editor's controls: knurled knobs, a metal toggle switch, sunken push
// buttons and a vertical fader, and the ring around the one that has the keyboard.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vornhardware
{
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

        /** The base class's menu box, with the focus ring while it has the keyboard. */
        void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                           int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;

        /** How wide the focus ring is, in the control's units: the same at every size and scale. */
        static constexpr float focusRingThickness = 2.0f;

        /** The ring lies this far inside a knob's area: between its scale ticks and the area's edge. */
        static constexpr float knobFocusRingInset = 2.0f;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Look)
    };
}
