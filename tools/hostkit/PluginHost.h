// Loading a VST3 bundle through JUCE's own VST3 hosting, for the render tool and the host-level tests.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace hostkit
{
    /** The module binary inside a VST3 bundle folder, for this platform. */
    juce::File moduleBinaryOf (const juce::File& bundle);

    /** Loads the first audio-effect class of a VST3 bundle, or returns null with a one-line reason. */
    std::unique_ptr<juce::AudioPluginInstance> loadVst3 (const juce::File& bundle,
                                                         double sampleRateHz,
                                                         int blockSize,
                                                         juce::String& error);

    /** A parameter's ID as a user writes it: the plug-in's own string ID where it can be
        recognised from the VST3 parameter ID, otherwise the VST3 parameter ID as a number.
    */
    juce::String parameterIdOf (const juce::AudioProcessorParameter&);

    /** Asks the plug-in for the same channel count on its main input and output; false when it
        refuses (or for a count no channel set has).
    */
    bool setChannelCount (juce::AudioProcessor&, int numChannels);

    juce::AudioProcessorParameter* findParameter (juce::AudioProcessor&, const juce::String& id);
    juce::StringArray parameterIds (juce::AudioProcessor&);

    /** Hands the plug-in a component state (for a JUCE plug-in, its own state blob) the way a host
        restores a project.
    */
    void setComponentState (juce::AudioPluginInstance&, const juce::MemoryBlock& componentState);
}
