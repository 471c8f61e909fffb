// Binds the editor's controls to the parameters both ways, like the framework's attachments, but a
// change made on another thread (a host's automation on the audio thread) posts no message: it
// only marks the binding, and the editor's timer shows it at its next tick.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>

/** A parameter seen from the message thread: shows its changes, and sets it as the host expects,
    with change gestures around the editor's edits.
*/
class ParameterBinding final : private juce::AudioProcessorParameter::Listener
{
public:
    /** show receives the parameter's value in its own units. */
    ParameterBinding (juce::RangedAudioParameter&, std::function<void (float)> show);
    ~ParameterBinding() override;

    /** Shows the parameter's value now. Message thread. */
    void showCurrent();

    /** Shows a change made on another thread since the last call. Message thread. */
    void refresh();

    void beginGesture();
    void endGesture();

    /** Sets the parameter (in its own units) when that changes it; inside a gesture or alone. */
    void setAsPartOfGesture (float value);
    void setAsCompleteGesture (float value);

    juce::RangedAudioParameter& parameter;

private:
    void parameterValueChanged (int, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    const std::function<void (float)> show;
    const juce::Thread::ThreadID messageThread;
    std::atomic<bool> changedElsewhere { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterBinding)
};

/** A knob on a float parameter: its range, skew and step, the parameter's own text for the value
    box and for typed values, and a gesture around each drag.
*/
class KnobBinding final : private juce::Slider::Listener
{
public:
    KnobBinding (juce::RangedAudioParameter&, juce::Slider&);
    ~KnobBinding() override;

    void refresh() { binding.refresh(); }

private:
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override { binding.beginGesture(); }
    void sliderDragEnded (juce::Slider*) override { binding.endGesture(); }

    juce::Slider& slider;
    bool showing = false;
    ParameterBinding binding;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnobBinding)
};

/** A switch on a boolean parameter: on when the parameter is, and each click one complete edit. */
class SwitchBinding final : private juce::Button::Listener
{
public:
    SwitchBinding (juce::RangedAudioParameter&, juce::Button&);
    ~SwitchBinding() override;

    void refresh() { binding.refresh(); }

private:
    void buttonClicked (juce::Button*) override;

    juce::Button& button;
    bool showing = false;
    ParameterBinding binding;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SwitchBinding)
};
