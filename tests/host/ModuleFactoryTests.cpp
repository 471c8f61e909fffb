// The module's factory read through the raw VST3 interfaces, as a validator or a DAW's scanner
// reads it: vendor, class IDs, categories, flags and version.
#include <hostkit/PluginHost.h>
#include <pluginterfaces/base/ipluginbase.h>

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

namespace
{
    using namespace Steinberg;

    struct Module
    {
        Module()
        {
            const auto binary = hostkit::moduleBinaryOf (juce::File (TARSEL_BUNDLE));

            if (! library.open (binary.getFullPathName()))
                return;

            handle = library.getNativeHandle();

            // Hosts must call the module's entry point before anything else and its exit point last.
           #if JUCE_WINDOWS
            using EntryProc = bool (PLUGIN_API*) ();
            auto entry = reinterpret_cast<EntryProc> (library.getFunction ("InitDll"));
            entered = entry != nullptr && entry();
           #else
            using EntryProc = bool (PLUGIN_API*) (void*);
            auto entry = reinterpret_cast<EntryProc> (library.getFunction ("ModuleEntry"));
            entered = entry != nullptr && entry (handle);
           #endif

            using FactoryProc = IPluginFactory* (PLUGIN_API*) ();
            if (auto getFactory = reinterpret_cast<FactoryProc> (library.getFunction ("GetPluginFactory")))
                factory = getFactory();
        }

        ~Module()
        {
            if (factory != nullptr)
                factory->release();

            using ExitProc = bool (PLUGIN_API*) ();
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

    // The SDK's own spelling of a class ID: on Windows the first three fields are stored in
    // COM's little-endian GUID layout, so the raw bytes read differently there.
    juce::String idOf (const TUID cid)
    {
        char8 text[33] {};
        FUID::fromTUID (cid).toString (text);
        return text;
    }

    juce::String fourCharHex (const char* code)
    {
        return juce::String::toHexString ((int) juce::ByteOrder::bigEndianInt (code)).paddedLeft ('0', 8).toUpperCase();
    }
}

TEST (ModuleFactory, VendorClassesIdsAndCategories)
{
    Module module;
    ASSERT_NE (module.handle, nullptr) << "could not load the module";
    ASSERT_TRUE (module.entered);
    ASSERT_NE (module.factory, nullptr);

    PFactoryInfo info {};
    ASSERT_EQ (module.factory->getFactoryInfo (&info), kResultOk);
    EXPECT_STREQ (info.vendor, "Vorn Audio");
    EXPECT_STREQ (info.url, "");
    EXPECT_STREQ (info.email, "");

    const auto codes = fourCharHex ("Vorx") + fourCharHex ("Ts01");
    juce::StringArray seen;

    for (int32 i = 0; i < module.factory->countClasses(); ++i)
    {
        PClassInfo classInfo {};
        ASSERT_EQ (module.factory->getClassInfo (i, &classInfo), kResultOk);
        seen.add (juce::String (classInfo.category) + " " + idOf (classInfo.cid));
        EXPECT_STREQ (classInfo.name, "Vorn Tarsel Opto");
    }

    EXPECT_TRUE (seen.contains ("Audio Module Class ABCDEF019182FAEB" + codes)) << seen.joinIntoString (", ");
    EXPECT_TRUE (seen.contains ("Component Controller Class ABCDEF011234ABCD" + codes)) << seen.joinIntoString (", ");

    FUnknownPtr<IPluginFactory2> factory2 (module.factory);
    ASSERT_TRUE (factory2);

    for (int32 i = 0; i < module.factory->countClasses(); ++i)
    {
        PClassInfo2 classInfo {};
        ASSERT_EQ (factory2->getClassInfo2 (i, &classInfo), kResultOk);

        if (juce::String (classInfo.category) == "Audio Module Class")
        {
            EXPECT_STREQ (classInfo.subCategories, "Fx");
            EXPECT_STREQ (classInfo.version, "0.4.0");
            EXPECT_STREQ (classInfo.vendor, "Vorn Audio");
            EXPECT_EQ (classInfo.classFlags, 0u);
        }
    }
}
