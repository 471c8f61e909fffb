// Loading a VST3 or LV2 bundle through JUCE's own plug-in hosting, for the render tool and the
// host-level tests.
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

    /** Loads the first plug-in of an LV2 bundle folder, or returns null with a one-line reason.
        JUCE's LV2 hosting finds plug-ins by URI and always reads the standard folders (~/.lv2,
        /usr/lib/lv2, /usr/local/lib/lv2) first, so a bundle whose URI is also installed there, in
        another folder with other contents, is refused rather than silently swapped for the
        installed copy.
    */
    std::unique_ptr<juce::AudioPluginInstance> loadLv2 (const juce::File& bundle,
                                                        double sampleRateHz,
                                                        int blockSize,
                                                        juce::String& error);

    /** Loads an installed LV2 plug-in by its URI from the standard folders. */
    std::unique_ptr<juce::AudioPluginInstance> loadLv2Uri (const juce::String& uri,
                                                           double sampleRateHz,
                                                           int blockSize,
                                                           juce::String& error);

    /** loadVst3 or loadLv2, by the bundle's extension. */
    std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::File& bundle,
                                                           double sampleRateHz,
                                                           int blockSize,
                                                           juce::String& error);

    /** The URI of the first LV2 plug-in described in a bundle folder, or empty. */
    juce::String lv2PluginUriOf (const juce::File& bundle);

    /** The version an LV2 plug-in's description gives, which JUCE's LV2 hosting does not report:
        its release's revision ("0.4.0"), or else LV2's minor and micro version ("4.0"); empty if
        neither. Read from the bundle folder given, or, with none, from the standard folders.
    */
    juce::String lv2VersionOf (const juce::String& uri, const juce::File& bundle);

    /** The ID of an LV2 host's own bypass switch (1 bypasses), which the plug-in's enabled port
        stands behind; in VST3 the plug-in's "bypass" is the host's switch.
    */
    inline constexpr const char* hostBypassId = "host-bypass";

    /** A parameter's ID as a user writes it: the plug-in's own string ID where it can be
        recognised from the VST3 parameter ID or the LV2 parameter's URI or port symbol;
        hostBypassId for the LV2 host's bypass; another LV2 control port's symbol; otherwise the
        format's own ID (the VST3 parameter ID as a number, an LV2 parameter's URI).
    */
    juce::String parameterIdOf (const juce::AudioProcessorParameter&);

    /** Asks the plug-in for the same channel count on its main input and output; false when it
        refuses (or for a count no channel set has).
    */
    bool setChannelCount (juce::AudioProcessor&, int numChannels);

    juce::AudioProcessorParameter* findParameter (juce::AudioProcessor&, const juce::String& id);
    juce::StringArray parameterIds (juce::AudioProcessor&);

    /** Hands the plug-in a component state (for a JUCE plug-in, its own state blob) the way a host
        restores a project: for VST3 as the component's stream, for LV2 as a JUCE plug-in's state
        property.
    */
    void setComponentState (juce::AudioPluginInstance&, const juce::MemoryBlock& componentState);
}
