// Loading a VST3 bundle through JUCE's own VST3 hosting, for the render tool and the host-level tests.
#include "PluginHost.h"

#include <processor/ParameterIds.h>

namespace hostkit
{
    juce::File moduleBinaryOf (const juce::File& bundle)
    {
       #if JUCE_WINDOWS
        return bundle.getChildFile ("Contents/x86_64-win").getChildFile (bundle.getFileName());
       #else
        return bundle.getChildFile ("Contents/x86_64-linux").getChildFile (bundle.getFileNameWithoutExtension() + ".so");
       #endif
    }

    std::unique_ptr<juce::AudioPluginInstance> loadVst3 (const juce::File& bundle,
                                                         double sampleRateHz,
                                                         int blockSize,
                                                         juce::String& error)
    {
        juce::VST3PluginFormat format;

       #if JUCE_WINDOWS
        // JUCE's Windows VST3 hosting opens the module file itself, not the bundle folder around it.
        const auto path = bundle.isDirectory() ? moduleBinaryOf (bundle).getFullPathName() : bundle.getFullPathName();
       #else
        const auto path = bundle.getFullPathName();
       #endif

        if (! bundle.exists())
        {
            error = "no such plug-in: " + path;
            return {};
        }

        if (! bundle.hasFileExtension ("vst3") || ! format.fileMightContainThisPluginType (path))
        {
            error = "not a VST3 bundle: " + path;
            return {};
        }

        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, path);

        if (types.isEmpty())
        {
            error = "no VST3 plug-in could be loaded from " + path;
            return {};
        }

        juce::String message;
        auto instance = format.createInstanceFromDescription (*types.getFirst(), sampleRateHz, blockSize, message);

        if (instance == nullptr)
            error = "could not create the plug-in: " + (message.isNotEmpty() ? message : path);

        return instance;
    }

    bool setChannelCount (juce::AudioProcessor& plugin, int numChannels)
    {
        const auto set = juce::AudioChannelSet::canonicalChannelSet (numChannels);
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        return ! set.isDisabled() && plugin.setBusesLayout (layout);
    }

    juce::String parameterIdOf (const juce::AudioProcessorParameter& parameter)
    {
        const auto vstId = [&]
        {
            if (auto* withId = dynamic_cast<const juce::HostedAudioProcessorParameter*> (&parameter))
                return withId->getParameterID();

            if (auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*> (&parameter))
                return withId->paramID;

            return juce::String (parameter.getParameterIndex());
        }();

        // A JUCE plug-in publishes each string ID as its hash, with the sign bit cleared.
        for (const auto* id : ParameterIds::all)
        {
            const auto hashed = (juce::uint32) juce::String (id).hashCode() & 0x7fffffffu;

            if (vstId == juce::String (hashed) || vstId == id)
                return id;
        }

        return vstId;
    }

    juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& processor, const juce::String& id)
    {
        for (auto* parameter : processor.getParameters())
            if (parameterIdOf (*parameter) == id)
                return parameter;

        return nullptr;
    }

    juce::StringArray parameterIds (juce::AudioProcessor& processor)
    {
        juce::StringArray ids;

        for (auto* parameter : processor.getParameters())
            ids.add (parameterIdOf (*parameter));

        return ids;
    }

    void setComponentState (juce::AudioPluginInstance& instance, const juce::MemoryBlock& componentState)
    {
        // JUCE's VST3 host keeps a plug-in's state as XML holding the component's stream.
        juce::XmlElement state ("VST3PluginState");
        state.createNewChildElement ("IComponent")->addTextElement (componentState.toBase64Encoding());

        juce::MemoryBlock wrapped;
        juce::AudioProcessor::copyXmlToBinary (state, wrapped);
        instance.setStateInformation (wrapped.getData(), (int) wrapped.getSize());
    }
}
