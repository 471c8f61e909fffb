// The editor's bindings to the parameters: what the framework's attachments do, without posting
// a message from a thread that is not the message thread.
#include "ParameterBinding.h"

// Parameter changes reach the control through show: at once when they arrive on the thread that
// built the binding, otherwise at the next refresh. The binding must therefore be built on the
// message thread, whose ID is stored here. Nothing is shown yet; the owner calls showCurrent once
// its control is ready.
ParameterBinding::ParameterBinding (juce::RangedAudioParameter& p, std::function<void (float)> showValue)
    : parameter (p),
      show (std::move (showValue)),
      messageThread (juce::Thread::getCurrentThreadId())
{
    parameter.addListener (this);
}

ParameterBinding::~ParameterBinding()
{
    parameter.removeListener (this);
}

void ParameterBinding::parameterValueChanged (int, float newValue)
{
    // The thread is compared by its ID, which asks nothing of the framework or the system: any
    // other thread may be the audio thread.
    if (juce::Thread::getCurrentThreadId() == messageThread)
    {
        changedElsewhere = false;
        show (parameter.convertFrom0to1 (newValue));
    }
    else
    {
        // Several changes between two ticks leave a single mark, and refresh then reads only the
        // latest value.
        changedElsewhere = true;
    }
}

void ParameterBinding::refresh()
{
    // The mark is cleared before the value is read, so a change arriving meanwhile sets it again
    // and is shown at the next call.
    if (changedElsewhere.exchange (false))
        showCurrent();
}

void ParameterBinding::showCurrent()
{
    show (parameter.convertFrom0to1 (parameter.getValue()));
}

void ParameterBinding::beginGesture() { parameter.beginChangeGesture(); }
void ParameterBinding::endGesture() { parameter.endChangeGesture(); }

void ParameterBinding::setAsPartOfGesture (float value)
{
    const auto normalised = parameter.convertTo0to1 (value);

    if (parameter.getValue() != normalised)
        parameter.setValueNotifyingHost (normalised);
}

void ParameterBinding::setAsCompleteGesture (float value)
{
    const auto normalised = parameter.convertTo0to1 (value);

    // Leaving before the gesture opens spares the host an empty gesture when nothing changes.
    if (parameter.getValue() == normalised)
        return;

    beginGesture();
    parameter.setValueNotifyingHost (normalised);
    endGesture();
}

//==================================================================================================
namespace
{
    /** The slider's range as the parameter's own: the same mapping, skew and snapping. */
    juce::NormalisableRange<double> rangeOf (const juce::RangedAudioParameter& p)
    {
        const auto& own = p.getNormalisableRange();

        // The slider may narrow the ends; the mapping between them stays the parameter's.
        const auto within = [own] (double start, double end) {
            // Both this copy and the captured range are values, so the slider's range holds no
            // reference to the parameter.
            auto narrowed = own;
            narrowed.start = (float) start;
            narrowed.end = (float) end;
            return narrowed;
        };

        juce::NormalisableRange<double> range (
            (double) own.start, (double) own.end,
            [within] (double start, double end, double normalised) { return (double) within (start, end).convertFrom0to1 ((float) normalised); },
            [within] (double start, double end, double value) { return (double) within (start, end).convertTo0to1 ((float) value); },
            [within] (double start, double end, double value) { return (double) within (start, end).snapToLegalValue ((float) value); });

        // The functions above do the converting; these fields only let the slider read the step
        // and skew.
        range.interval = own.interval;
        range.skew = own.skew;
        range.symmetricSkew = own.symmetricSkew;
        return range;
    }
}

// The callback uses slider and showing, so binding is declared after them and is destroyed first.
KnobBinding::KnobBinding (juce::RangedAudioParameter& p, juce::Slider& s)
    : slider (s),
      binding (p, [this] (float value) {
          const juce::ScopedValueSetter<bool> showingValue (showing, true);
          slider.setValue (value, juce::sendNotificationSync);
      })
{
    // The slider keeps these two functions after the binding is gone, so the parameter must
    // outlive their use.
    slider.valueFromTextFunction = [&p] (const juce::String& text) { return (double) p.convertFrom0to1 (p.getValueForText (text)); };
    slider.textFromValueFunction = [&p] (double value) { return p.getText (p.convertTo0to1 ((float) value), 0); };
    slider.setNormalisableRange (rangeOf (p));

    // The range is set first, or the slider would clamp the value to its previous limits. The
    // listener is added last, so this first display is not taken for an edit.
    binding.showCurrent();
    slider.valueChanged();
    slider.addListener (this);
}

KnobBinding::~KnobBinding()
{
    slider.removeListener (this);
}

void KnobBinding::sliderValueChanged (juce::Slider*)
{
    // An edit comes back synchronously through show, which moves the slider again; the flag stops
    // that from setting the parameter once more.
    if (! showing)
        binding.setAsPartOfGesture ((float) slider.getValue());
}

//==================================================================================================
SwitchBinding::SwitchBinding (juce::RangedAudioParameter& p, juce::Button& b)
    : button (b),
      binding (p, [this] (float value) {
          const juce::ScopedValueSetter<bool> showingValue (showing, true);
          // The synchronous notification also calls buttonClicked, where showing keeps a host's
          // change from becoming a new edit.
          button.setToggleState (value >= 0.5f, juce::sendNotificationSync);
      })
{
    binding.showCurrent();
    button.addListener (this);
}

SwitchBinding::~SwitchBinding()
{
    button.removeListener (this);
}

void SwitchBinding::buttonClicked (juce::Button*)
{
    if (! showing)
        binding.setAsCompleteGesture (button.getToggleState() ? 1.0f : 0.0f);
}
