// The built VST3 module loaded by hand and driven through its raw interfaces, as a host's own
// VST3 code does, without any framework's hosting in between.
#pragma once

#include <juce_core/juce_core.h>

#include <pluginterfaces/base/ipluginbase.h>

namespace rawvst3
{
    using namespace Steinberg;

    /** The module binary inside a VST3 bundle folder, for this platform. */
    inline juce::File moduleBinaryOf (const juce::File& bundle)
    {
#if JUCE_WINDOWS
        return bundle.getChildFile ("Contents/x86_64-win").getChildFile (bundle.getFileName());
#else
        return bundle.getChildFile ("Contents/x86_64-linux").getChildFile (bundle.getFileNameWithoutExtension() + ".so");
#endif
    }

    /** The module loaded as a host loads it: entry point first, exit point last. */
    struct Module
    {
        Module()
        {
            const auto binary = moduleBinaryOf (juce::File (TARSEL_BUNDLE));

            if (! library.open (binary.getFullPathName()))
                return;

            handle = library.getNativeHandle();

            // Hosts must call the module's entry point before anything else and its exit point last.
#if JUCE_WINDOWS
            using EntryProc = bool (PLUGIN_API*)();
            auto entry = reinterpret_cast<EntryProc> (library.getFunction ("InitDll"));
            entered = entry != nullptr && entry();
#else
            using EntryProc = bool (PLUGIN_API*) (void*);
            auto entry = reinterpret_cast<EntryProc> (library.getFunction ("ModuleEntry"));
            entered = entry != nullptr && entry (handle);
#endif

            using FactoryProc = IPluginFactory*(PLUGIN_API*) ();
            if (auto getFactory = reinterpret_cast<FactoryProc> (library.getFunction ("GetPluginFactory")))
                factory = getFactory();
        }

        ~Module()
        {
            if (factory != nullptr)
                factory->release();

            using ExitProc = bool (PLUGIN_API*)();
#if JUCE_WINDOWS
            auto exitProc = reinterpret_cast<ExitProc> (library.getFunction ("ExitDll"));
#else
            auto exitProc = reinterpret_cast<ExitProc> (library.getFunction ("ModuleExit"));
#endif

            if (exitProc != nullptr && entered)
                exitProc();
        }

        juce::DynamicLibrary library;
        void* handle = nullptr;
        bool entered = false;
        IPluginFactory* factory = nullptr;
    };

}
