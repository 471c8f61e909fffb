// One instance of the LV2 plug-in: the processor, what the host connected to its ports and what
// its control ports last held. The UI reaches it through the host's instance access.
#pragma once

#include "Lv2Ports.h"
#include "MessageThread.h"
#include "../processor/Tarsel.h"

#include <array>
#include <atomic>
#include <cstdint>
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

    /** On the UI's thread, before it writes a parameter's port: the normalised value it sends.
        The host brings it back through the port a block or more later, by when the editor may
        have changed the parameter again (two key presses in a row): a port that brings back one
        of the values the UI sent since the port last showed the newest leaves the parameter as
        the editor has it.
    */
    void uiSends (std::size_t index, float normalised) noexcept;

    /** Whether the port has brought back the newest value the UI sent it (or the host has set a
        value of its own since): only then is lastValueFromHost what the host has.
    */
    bool portBroughtBackAllTheUiSent (std::size_t index) const noexcept
    {
        const auto& sent = sentByUi[index];
        return sent.broughtBack.load (std::memory_order_acquire) == sent.count.load (std::memory_order_relaxed);
    }

    /** A control port's value as its parameter's normalised value; a toggle is on above 0. */
    static float normalisedFromPort (const juce::RangedAudioParameter&, float portValue) noexcept;

    /** Blocks longer than this are processed in parts. */
    int getMaxBlockLength() const noexcept { return maxBlockLength; }

private:
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

    void followControlPorts() noexcept;
    bool bringsBackWhatTheUiSent (std::size_t index, float normalised) noexcept;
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
    float* gainReductionPort = nullptr;  // the needle's value, written after each block

    // Each control port's value as last seen, in the port's own units: written by the audio thread,
    // and by a restored state, which is never concurrent with it.
    std::array<float, Lv2Ports::numParameters> lastPortValues {};
    std::array<std::atomic<float>, Lv2Ports::numParameters> fromHost {};
    std::array<std::atomic<bool>, Lv2Ports::numParameters> editorHolds {};

    /** What the UI sent one parameter's port, the newest last (the UI's thread writes, the audio
        thread reads), and how many of them the port has brought back.
    */
    struct SentByUi
    {
        static constexpr std::uint32_t remembered = 8;
        std::array<std::atomic<float>, remembered> values {};
        std::atomic<std::uint32_t> count { 0 };
        std::atomic<std::uint32_t> broughtBack { 0 };
    };

    std::array<SentByUi, Lv2Ports::numParameters> sentByUi;

    /** The buffers and part whose sharing of memory was last looked at. */
    struct Layout
    {
        std::array<const float*, Lv2Ports::numChannels> inputs {};
        std::array<float*, Lv2Ports::numChannels> outputs {};
        int startFrame = -1, numFrames = 0;

        bool operator== (const Layout& other) const noexcept
        {
            return inputs == other.inputs && outputs == other.outputs && startFrame == other.startFrame && numFrames == other.numFrames;
        }
    };

    Layout checkedLayout;
    bool inPlace = false;  // for the checked layout

    juce::AudioBuffer<float> work;
    juce::MidiBuffer noMidi;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Lv2Plugin)
};

/** The instance behind the handle a host's instance access gives the UI, or null. */
Lv2Plugin* lv2PluginOfHandle (void* handle);
