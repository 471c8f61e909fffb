// The module's factory read through the raw VST3 interfaces, as a validator or a DAW's scanner
// reads it: vendor, class IDs, categories, flags and version.
#include <pluginterfaces/base/ipluginbase.h>

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace
{
    using namespace Steinberg;

    struct Module
    {
        Module()
        {
            const auto binary = juce::File (TARSEL_BUNDLE).getChildFile ("Contents/x86_64-linux/Vorn Tarsel Opto.so");
            handle = dlopen (binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);

            if (handle == nullptr)
                return;

            // Linux hosts must call ModuleEntry before anything else and ModuleExit last.
            using EntryProc = bool (*) (void*);
            auto entry = reinterpret_cast<EntryProc> (dlsym (handle, "ModuleEntry"));
            entered = entry != nullptr && entry (handle);

            using FactoryProc = IPluginFactory* (*)();
            if (auto getFactory = reinterpret_cast<FactoryProc> (dlsym (handle, "GetPluginFactory")))
                factory = getFactory();
        }

        ~Module()
        {
            if (factory != nullptr)
                factory->release();

            if (handle != nullptr)
            {
                using ExitProc = bool (*)();
                if (auto exitProc = reinterpret_cast<ExitProc> (dlsym (handle, "ModuleExit")); exitProc != nullptr && entered)
                    exitProc();

                dlclose (handle);
            }
        }

        void* handle = nullptr;
        bool entered = false;
        IPluginFactory* factory = nullptr;
    };

    juce::String idOf (const TUID cid)
    {
        juce::String hex;
        for (int i = 0; i < 16; ++i)
            hex << juce::String::toHexString ((int) (uint8) cid[i]).paddedLeft ('0', 2).toUpperCase();
        return hex;
    }

    juce::String fourCharHex (const char* code)
    {
        return juce::String::toHexString ((int) juce::ByteOrder::bigEndianInt (code)).paddedLeft ('0', 8).toUpperCase();
    }
}

TEST (ModuleFactory, VendorClassesIdsAndCategories)
{
    Module module;
    ASSERT_NE (module.handle, nullptr) << dlerror();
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
