// One instance of the LV2 plug-in: the processor, what the host connected to its ports and what
// its control ports last held. The UI reaches it through the host's instance access.
#pragma once

#include "Lv2Ports.h"
#include "MessageThread.h"
#include "../processor/Tarsel.h"

#include <array>
#include <atomic>
#include <memory>

class Lv2Plugin final : private juce::AudioProcessorParameter::Listener
{
public:
    /** Creates the processor on the message thread and prepares it; the host's largest block
        length, when it gives one, sizes the work buffer.
    */
    Lv2Plugin (double sampleRateHz, int maxBlockLength);
    ~Lv2Plugin() override;

    void connect (uint32_t port, void* data) noexcept;
    void activate();
    void run (uint32_t numFrames) noexcept;

    /** The state blob as the text a host stores, and back; empty or foreign text changes nothing. */
    juce::String stateText();
    void restoreStateText (const juce::String& text);

    Tarsel& getProcessor() noexcept { return *processor; }

    /** The parameter at an index of ParameterIds::all. */
    juce::RangedAudioParameter& parameter (std::size_t index) const noexcept { return *parameters[index]; }

    /** The normalised value the host's control port last gave a parameter (audio thread writes,
        UI reads), so that the UI never sends the host back a value the host set.
    */
    float lastValueFromHost (std::size_t index) const noexcept { return fromHost[index].load (std::memory_order_relaxed); }

    /** Blocks longer than this are processed in parts. */
    int getMaxBlockLength() const noexcept { return maxBlockLength; }

private:
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

    void followControlPorts() noexcept;
    void process (int startFrame, int numFrames) noexcept;

    Lv2MessageThread::Use messageThread;  // first, so that it outlives everything below
    const double sampleRateHz;
    const int maxBlockLength;
    std::unique_ptr<Tarsel> processor;
    std::array<juce::RangedAudioParameter*, Lv2Ports::numParameters> parameters {};

    std::array<const float*, Lv2Ports::numChannels> inputs {};
    std::array<float*, Lv2Ports::numChannels> outputs {};
    std::array<const float*, Lv2Ports::numParameters> parameterPorts {};
    const float* enabledPort = nullptr;
    float* latencyPort = nullptr;

    // Audio thread only: each control port's value as last seen, in the port's own units.
    std::array<float, Lv2Ports::numParameters> lastPortValues {};
    std::array<std::atomic<float>, Lv2Ports::numParameters> fromHost {};
    std::array<std::atomic<bool>, Lv2Ports::numParameters> editorHolds {};

    // Set by a restored state: the next block takes the ports' values as they are, so a state is
    // never overwritten by ports that still hold what they held before it.
    std::atomic<bool> portsFollowState { false };

    juce::AudioBuffer<float> work;
    juce::MidiBuffer noMidi;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Lv2Plugin)
};

/** The instance behind the handle a host's instance access gives the UI, or null. */
Lv2Plugin* lv2PluginOfHandle (void* handle);
