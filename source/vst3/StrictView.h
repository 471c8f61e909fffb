// The module's edit controller as a host meets it: the framework's, behind a proxy whose editor view
// answers in the order the SDK documents for sizing (iplugview.h), so that a host that follows it to
// the letter sizes its window to the editor.
#pragma once

// The SDK's headers shadow a member in one constructor, which this project's warnings report.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include <pluginterfaces/base/ipluginbase.h>
#pragma GCC diagnostic pop

namespace Vst3Module
{
    /** Creates an instance of one of the framework's classes. Its edit controller comes behind the
        proxy, every interface of which leads to the proxy again; any other class is the
        framework's own.
    */
    Steinberg::tresult createFrameworkInstance (Steinberg::IPluginFactory& framework, Steinberg::FIDString classId,
                                                Steinberg::FIDString interfaceId, void** result);
}
