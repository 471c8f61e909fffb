// The audio component a host gets from the module: JUCE's own, behind a thin proxy that makes every
// point of the host's parameter queues take effect at its own sample offset.
#pragma once

// The SDK's headers shadow a member in one constructor, which this project's warnings report.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include <pluginterfaces/base/funknown.h>
#pragma GCC diagnostic pop

#include <pluginterfaces/vst/ivstcomponent.h>

namespace Vst3Module
{
    /** Wraps the framework's audio component and takes over the caller's reference to it. The
        proxy answers every interface the component shows the host, so the host never reaches the
        framework's object past it; it returns the proxy with one reference.
    */
    Steinberg::Vst::IComponent* wrapComponent (Steinberg::Vst::IComponent* frameworkComponent);
}
