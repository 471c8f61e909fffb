// The LV2 plug-in: its descriptor and state interface, and how an instance turns the host's ports
// into the processor's parameters and blocks.
#include "Lv2Plugin.h"

#include "Lv2Features.h"

#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
    /** Blocks this long at most between two looks at the control ports when the host names no
        largest block length.
    */
    constexpr int defaultMaxBlockLength = 4096;

    /** The longest part the processor is given at once, whatever the host announces: the work
        buffer is this long at most (128 KiB), and longer blocks are processed in parts.
    */
    constexpr int maxPartLength = 16384;

    int partLengthFor (int announcedMaxBlockLength) noexcept
    {
        return announcedMaxBlockLength > 0 ? juce::jmin (announcedMaxBlockLength, maxPartLength) : defaultMaxBlockLength;
    }

    constexpr bool isOn (float portValue) noexcept { return portValue > 0.0f; }

    bool sameBits (float a, float b) noexcept
    {
        return std::memcmp (&a, &b, sizeof (float)) == 0;
    }
}

float Lv2Plugin::normalisedFromPort (const juce::RangedAudioParameter& p, float portValue) noexcept
{
    return p.isBoolean() ? (isOn (portValue) ? 1.0f : 0.0f) : p.convertTo0to1 (portValue);
}

Lv2Plugin::Lv2Plugin (double rateHz, int maxBlock)
    : sampleRateHz (rateHz),
      maxBlockLength (partLengthFor (maxBlock))
{
    // The processor's timers and listeners belong to the message thread, as in any host.
    Lv2MessageThread::callAndWait ([this] {
        processor = std::make_unique<Tarsel>();
        processor->setRateAndBufferSizeDetails (sampleRateHz, maxBlockLength);
        processor->prepareToPlay (sampleRateHz, maxBlockLength);

        for (std::size_t i = 0; i < parameters.size(); ++i)
        {
            parameters[i] = dynamic_cast<juce::RangedAudioParameter*> (processor->apvts.getParameter (ParameterIds::all[i]));
            jassert (parameters[i] != nullptr);
            parameters[i]->addListener (this);

            const auto value = parameters[i]->getValue();
            lastPortValues[i] = parameters[i]->convertFrom0to1 (value);
            fromHost[i] = value;
        }
    });

    work.setSize ((int) Lv2Ports::numChannels, maxBlockLength);
}

Lv2Plugin::~Lv2Plugin()
{
    Lv2MessageThread::callAndWait ([this] {
        for (auto* p : parameters)
            p->removeListener (this);

        processor.reset();
    });
}

void Lv2Plugin::connect (uint32_t port, void* data) noexcept
{
    if (port == Lv2Ports::audioIn1 || port == Lv2Ports::audioIn2)
        inputs[port - Lv2Ports::audioIn1] = static_cast<const float*> (data);
    else if (port == Lv2Ports::audioOut1 || port == Lv2Ports::audioOut2)
        outputs[port - Lv2Ports::audioOut1] = static_cast<float*> (data);
    else if (Lv2Ports::isParameterPort (port))
        parameterPorts[port - Lv2Ports::firstParameter] = static_cast<const float*> (data);
    else if (port == Lv2Ports::enabled)
        enabledPort = static_cast<const float*> (data);
    else if (port == Lv2Ports::latency)
        latencyPort = static_cast<float*> (data);
    else if (port == Lv2Ports::gainReduction)
        gainReductionPort = static_cast<float*> (data);
}

void Lv2Plugin::activate()
{
    // The engine starts again from rest, as after any host's prepare; the values in force stay.
    processor->prepareToPlay (sampleRateHz, maxBlockLength);
}

void Lv2Plugin::parameterGestureChanged (int parameterIndex, bool gestureIsStarting)
{
    for (std::size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i]->getParameterIndex() == parameterIndex)
            editorHolds[i] = gestureIsStarting;
}

void Lv2Plugin::uiSends (std::size_t index, float normalised) noexcept
{
    auto& sent = sentByUi[index];
    const auto count = sent.count.load (std::memory_order_relaxed);
    sent.values[count % SentByUi::remembered].store (normalised, std::memory_order_relaxed);
    sent.count.store (count + 1, std::memory_order_release);
}

bool Lv2Plugin::bringsBackWhatTheUiSent (std::size_t index, float normalised) noexcept
{
    // A host may pass the value through its own parameter on the way back, which rounds it.
    constexpr float roundingTolerance = 1.0e-5f;

    auto& sent = sentByUi[index];
    const auto count = sent.count.load (std::memory_order_acquire);
    const auto oldest = juce::jmax (sent.broughtBack.load (std::memory_order_relaxed), count > SentByUi::remembered ? count - SentByUi::remembered : 0u);

    for (auto n = count; n > oldest; --n)
    {
        if (std::abs (sent.values[(n - 1) % SentByUi::remembered].load (std::memory_order_relaxed) - normalised) <= roundingTolerance)
        {
            if (n == count)
                sent.broughtBack.store (count, std::memory_order_release);

            return true;
        }
    }

    // The host's own value: what it brings back later is older still.
    sent.broughtBack.store (count, std::memory_order_release);
    return false;
}

void Lv2Plugin::followControlPorts() noexcept
{
    // Most blocks change no port: one pass that only compares comes first.
    auto anyChanged = false;

    for (std::size_t i = 0; i < parameterPorts.size(); ++i)
        if (const auto* port = parameterPorts[i]; port != nullptr)
            anyChanged |= ! sameBits (*port, lastPortValues[i]);

    if (! anyChanged)
        return;

    for (std::size_t i = 0; i < parameterPorts.size(); ++i)
    {
        const auto* port = parameterPorts[i];

        if (port == nullptr || ! std::isfinite (*port) || sameBits (*port, lastPortValues[i]))
            continue;

        lastPortValues[i] = *port;

        auto& p = *parameters[i];
        const auto normalised = normalisedFromPort (p, *port);

        fromHost[i].store (normalised, std::memory_order_relaxed);

        // The parameter has that value already, or one the editor gave it since.
        if (bringsBackWhatTheUiSent (i, normalised))
            continue;

        // While the editor drags a control, the host's port only echoes what the editor sent it.
        if (editorHolds[i])
            continue;

        // The port changed, so the parameter is set and the framework notifies its listeners (the
        // state, the editor) under the parameter's own lock. (Asking the parameter whether it
        // already holds the value would cost as much as a mapping of its range.)
        p.setValue (normalised);
        p.sendValueChangedMessageToListeners (normalised);
    }
}

void Lv2Plugin::process (int startFrame, int numFrames) noexcept
{
    // In place on the host's outputs where no output shares memory with the other channel's
    // input (the usual case, separate buffers or each channel in place), else through the work
    // buffer, so that inputs and outputs may share memory in any way. Hosts connect the same
    // buffers cycle after cycle: the answer is kept until they or the part change.
    const Layout layout { inputs, outputs, startFrame, numFrames };

    if (! (layout == checkedLayout))
    {
        const auto overlap = [numFrames, startFrame] (const float* a, const float* b) {
            if (a == nullptr || b == nullptr)
                return false;

            const auto x = reinterpret_cast<std::uintptr_t> (a + startFrame);
            const auto y = reinterpret_cast<std::uintptr_t> (b + startFrame);
            const auto bytes = sizeof (float) * (std::uintptr_t) numFrames;
            return x < y + bytes && y < x + bytes;
        };

        checkedLayout = layout;
        inPlace = outputs[0] != nullptr && outputs[1] != nullptr && ! overlap (outputs[0], outputs[1])
               && ! overlap (outputs[0], inputs[1]) && ! overlap (outputs[1], inputs[0]);
    }

    float* channels[Lv2Ports::numChannels];

    for (std::size_t ch = 0; ch < Lv2Ports::numChannels; ++ch)
    {
        channels[ch] = inPlace ? outputs[ch] + startFrame : work.getWritePointer ((int) ch);

        if (inputs[ch] == nullptr)
            std::memset (channels[ch], 0, sizeof (float) * (size_t) numFrames);
        else if (inputs[ch] + startFrame != channels[ch])
            std::memmove (channels[ch], inputs[ch] + startFrame, sizeof (float) * (size_t) numFrames);
    }

    juce::AudioBuffer<float> block (channels, (int) Lv2Ports::numChannels, numFrames);

    // The host's enable and the plug-in's own bypass fade with the same crossfade; neither
    // touches the other.
    if (enabledPort == nullptr || isOn (*enabledPort))
        processor->processBlock (block, noMidi);
    else
        processor->processBlockBypassed (block, noMidi);

    if (inPlace)
        return;

    for (std::size_t ch = 0; ch < Lv2Ports::numChannels; ++ch)
        if (outputs[ch] != nullptr)
            std::memcpy (outputs[ch] + startFrame, channels[ch], sizeof (float) * (size_t) numFrames);
}

void Lv2Plugin::run (uint32_t numFrames) noexcept
{
    followControlPorts();

    for (uint32_t start = 0; start < numFrames;)
    {
        const auto length = (int) juce::jmin ((uint32_t) maxBlockLength, numFrames - start);
        process ((int) start, length);
        start += (uint32_t) length;
    }

    if (latencyPort != nullptr)
        *latencyPort = (float) processor->getLatencySamples();

    if (gainReductionPort != nullptr)
        *gainReductionPort = processor->meterGainReductionDb.load (std::memory_order_relaxed);
}

juce::String Lv2Plugin::stateText()
{
    juce::MemoryBlock blob;
    Lv2MessageThread::callAndWait ([&] { processor->getStateInformation (blob); });
    return blob.toBase64Encoding();
}

void Lv2Plugin::restoreStateText (const juce::String& text)
{
    juce::MemoryBlock blob;

    if (! blob.fromBase64Encoding (text))
        return;

    Lv2MessageThread::callAndWait ([&] { processor->setStateInformation (blob.getData(), (int) blob.getSize()); });

    // What the ports hold now was there before the state: only a port the host changes after it
    // changes a parameter. (Never concurrent with run, by the host's threading rules.)
    for (std::size_t i = 0; i < parameterPorts.size(); ++i)
    {
        if (const auto* port = parameterPorts[i]; port != nullptr && std::isfinite (*port))
        {
            lastPortValues[i] = *port;
            fromHost[i] = normalisedFromPort (*parameters[i], *port);
        }
    }
}

//==================================================================================================
namespace
{
    /** The state key and type this plug-in's states have always been stored under. */
    struct StateKeys
    {
        LV2_URID stateString = 0, atomString = 0;
    };

    struct Instance
    {
        std::unique_ptr<Lv2Plugin> plugin;
        StateKeys keys;
    };

    int maxBlockLengthOf (const LV2_Feature* const* features, LV2_URID_Map* map)
    {
        const auto* options = Lv2Features::find<const LV2_Options_Option> (features, LV2_OPTIONS__options);

        if (options == nullptr || map == nullptr)
            return 0;

        const auto maxBlock = map->map (map->handle, LV2_BUF_SIZE__maxBlockLength);
        const auto atomInt = map->map (map->handle, "http://lv2plug.in/ns/ext/atom#Int");

        for (auto* o = options; o->key != 0; ++o)
            if (o->key == maxBlock && o->type == atomInt && o->size == sizeof (int32_t))
                return *static_cast<const int32_t*> (o->value);

        return 0;
    }

    LV2_Handle instantiate (const LV2_Descriptor*, double rateHz, const char*, const LV2_Feature* const* features)
    {
        auto* map = Lv2Features::find<LV2_URID_Map> (features, LV2_URID__map);

        if (map == nullptr)
            return nullptr;

        // Nothing may throw into a host written in C: a failure to allocate or to start the
        // message thread gives the host no instance.
        try
        {
            auto instance = std::make_unique<Instance>();
            instance->keys.stateString = map->map (map->handle, TARSEL_LV2_URI ":StateString");
            instance->keys.atomString = map->map (map->handle, "http://lv2plug.in/ns/ext/atom#String");
            instance->plugin = std::make_unique<Lv2Plugin> (rateHz, maxBlockLengthOf (features, map));
            return instance.release();
        }
        catch (...)
        {
            return nullptr;
        }
    }

    Lv2Plugin& pluginOf (LV2_Handle handle) { return *static_cast<Instance*> (handle)->plugin; }

    LV2_State_Status save (LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state,
                           uint32_t, const LV2_Feature* const*)
    {
        auto& instance = *static_cast<Instance*> (handle);

        try
        {
            const auto text = instance.plugin->stateText();
            return store (state, instance.keys.stateString, text.toRawUTF8(), text.getNumBytesAsUTF8() + 1,
                          instance.keys.atomString, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
        }
        catch (...)
        {
            return LV2_STATE_ERR_UNKNOWN;
        }
    }

    LV2_State_Status restore (LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state,
                              uint32_t, const LV2_Feature* const*)
    {
        auto& instance = *static_cast<Instance*> (handle);
        size_t size = 0;
        uint32_t type = 0, flags = 0;
        const auto* data = retrieve (state, instance.keys.stateString, &size, &type, &flags);

        if (data == nullptr)
            return LV2_STATE_ERR_NO_PROPERTY;

        if (type != instance.keys.atomString)
            return LV2_STATE_ERR_BAD_TYPE;

        try
        {
            instance.plugin->restoreStateText (juce::String::fromUTF8 (static_cast<const char*> (data), (int) strnlen (static_cast<const char*> (data), size)));
        }
        catch (...)
        {
            return LV2_STATE_ERR_UNKNOWN;
        }

        return LV2_STATE_SUCCESS;
    }

    const void* extensionData (const char* uri)
    {
        static const LV2_State_Interface stateInterface { save, restore };
        return std::strcmp (uri, LV2_STATE__interface) == 0 ? &stateInterface : nullptr;
    }

    const LV2_Descriptor descriptor {
        TARSEL_LV2_URI,
        instantiate,
        [] (LV2_Handle h, uint32_t port, void* data) { pluginOf (h).connect (port, data); },
        [] (LV2_Handle h) { pluginOf (h).activate(); },
        [] (LV2_Handle h, uint32_t numFrames) { pluginOf (h).run (numFrames); },
        [] (LV2_Handle) {},
        [] (LV2_Handle h) { delete static_cast<Instance*> (h); },
        extensionData
    };
}

/** What the UI's instance access hands it: the instance behind a host's handle. */
Lv2Plugin* lv2PluginOfHandle (void* handle)
{
    return handle != nullptr ? static_cast<Instance*> (handle)->plugin.get() : nullptr;
}

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    return index == 0 ? &descriptor : nullptr;
}
