// The VST3 interface through which a host learns which older plug-ins a module replaces. The SDK
// that JUCE 7.0.5 carries predates it, so it is declared here as the VST3 interface defines it.
#pragma once

// The SDK's headers shadow a member in one constructor, which this project's warnings report.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/base/ibstream.h>
#pragma GCC diagnostic pop

namespace Vst3Module
{
    /** The class category of a module's compatibility class. */
    inline constexpr const char* compatibilityClassCategory = "Plugin Compatibility Class";

    class IPluginCompatibility : public Steinberg::FUnknown
    {
    public:
        /** Writes a UTF-8 JSON array of objects { "New": class ID, "Old": [replaced class IDs] }. */
        virtual Steinberg::tresult PLUGIN_API getCompatibilityJSON (Steinberg::IBStream* stream) = 0;

        static const Steinberg::FUID iid;
    };

    DECLARE_CLASS_IID (IPluginCompatibility, 0x4AFD4B6A, 0x35D7C240, 0xA5C31414, 0xFB7D15E6)
}
