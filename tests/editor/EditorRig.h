// An editor opened on a processor the way a host opens it, with its controls found as a user finds
// them (by their captions and texts), synthesized mouse events and a record of what the host hears.
#pragma once

#include <editor/Editor.h>
#include <editor/FactoryPresets.h>
#include <processor/ParameterIds.h>

#include <functional>
#include <memory>
#include <stdexcept>

/** What the host is told about parameters: "begin threshold", "set threshold", "end threshold". */
struct HostLog final : juce::AudioProcessorListener
{
    explicit HostLog (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostLog() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { add ("set", index); }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { add ("begin", index); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { add ("end", index); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    void add (const char* what, int index) { events.add (juce::String (what) + " " + ParameterIds::all[(size_t) index]); }

    juce::AudioProcessor& processor;
    juce::StringArray events;
};

struct EditorRig
{
    Tarsel processor;
    std::unique_ptr<juce::AudioProcessorEditor> editorBase { processor.createEditor() };

    Editor& editor() const { return dynamic_cast<Editor&> (*editorBase); }

    template <typename ComponentType>
    ComponentType& find (const std::function<bool (ComponentType&)>& matches) const
    {
        for (auto* child : editor().getChildren())
            if (auto* c = dynamic_cast<ComponentType*> (child); c != nullptr && matches (*c))
                return *c;

        throw std::runtime_error ("the editor has no such control");
    }

    juce::Slider& knob (const juce::String& caption) const
    {
        return find<juce::Slider> ([&] (juce::Slider& s) { return s.getName() == caption; });
    }

    juce::Label& caption (const juce::String& text) const
    {
        return find<juce::Label> ([&] (juce::Label& l) { return l.getText() == text; });
    }

    juce::Button& button (const juce::String& text) const
    {
        return find<juce::Button> ([&] (juce::Button& b) { return b.getButtonText() == text; });
    }

    juce::ComboBox& presetBox() const
    {
        return find<juce::ComboBox> ([] (juce::ComboBox&) { return true; });
    }

    /** The text box under a knob, as the user reads and types into it. */
    static juce::Label& textBox (juce::Slider& knob)
    {
        for (auto* child : knob.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return *label;

        throw std::runtime_error ("knob without a text box");
    }

    float value (const char* id) const { return processor.apvts.getRawParameterValue (id)->load(); }

    void set (const char* id, float plainValue)
    {
        auto* parameter = processor.apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    std::vector<float> allValues() const
    {
        std::vector<float> values;
        for (const auto* id : ParameterIds::all)
            values.push_back (value (id));
        return values;
    }
};

/** Delivers everything waiting in the message queue, as the host's event loop would. A marker
    posted behind it ends the loop when it runs: the queue is first in, first out, so everything
    posted before the marker has been delivered by then.
*/
inline void dispatchPendingMessages()
{
    auto markerRan = std::make_shared<bool> (false);

    if (! juce::MessageManager::callAsync ([markerRan] { *markerRan = true; }))
        return;  // the loop has been told to quit: nothing is delivered any more

    while (! *markerRan && juce::MessageManager::getInstance()->runDispatchLoopUntil (1)) {}
}

/** A mouse event on a component at a local position, as the framework would deliver it. */
inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> position,
                                 juce::ModifierKeys mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                 juce::Point<float> downPosition = {}, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), position, mods,
             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY, &c, &c, now, downPosition, now, clicks, false };
}
