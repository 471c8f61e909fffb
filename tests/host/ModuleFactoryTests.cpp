// The module's factory read through the raw VST3 interfaces, as a validator or a DAW's scanner
// reads it: vendor, the three classes in order with their IDs, categories, flags and version, the
// compatibility class's answer, and a controller and its view that are one object each, whichever
// of their interfaces a host asks for.

// The framework first: on Windows it includes the system's headers in the order it needs.
#include <juce_core/juce_core.h>

#include <rawvst3/RawVst3.h>

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/base/iupdatehandler.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/gui/iplugviewcontentscalesupport.h>
#include <pluginterfaces/vst/ivstchannelcontextinfo.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <gtest/gtest.h>

// The compatibility interface as the VST3 SDK publishes it (IPluginCompatibility, in
// pluginterfaces/base/iplugincompatibility.h of SDK 3.7.5 and later, which the framework's copy of
// the SDK predates): its ID and its one method. Written out here, so that a module that declared
// either differently fails. Outside the unnamed namespace: the compiler must not conclude that no
// class implements it.
namespace published
{
    class IPluginCompatibility : public Steinberg::FUnknown
    {
    public:
        virtual Steinberg::tresult PLUGIN_API getCompatibilityJSON (Steinberg::IBStream* stream) = 0;
    };

    const Steinberg::TUID pluginCompatibilityIid = INLINE_UID (0x4AFD4B6A, 0x35D7C240, 0xA5C31414, 0xFB7D15E6);
}

namespace
{
    using namespace Steinberg;

    /** The built module, loaded as a host loads it. */
    struct Module : rawvst3::Module
    {
        Module() : rawvst3::Module (TARSEL_BUNDLE) {}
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

    juce::String fromUtf16 (const char16* text)
    {
        return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)));
    }

    juce::String codes()
    {
        return fourCharHex ("Vorx") + fourCharHex ("Ts01");
    }

    /** A write-only stream into memory, as a host hands one to the plug-in. */
    class WrittenBytes final : public IBStream
    {
    public:
        tresult PLUGIN_API queryInterface (const TUID, void** obj) override
        {
            *obj = nullptr;
            return kNoInterface;
        }
        uint32 PLUGIN_API addRef() override { return 1; }
        uint32 PLUGIN_API release() override { return 1; }

        // clang-format off
        tresult PLUGIN_API read (void*, int32, int32*) override            { return kNotImplemented; }
        tresult PLUGIN_API seek (int64, int32, int64*) override            { return kNotImplemented; }
        tresult PLUGIN_API tell (int64* pos) override                      { *pos = (int64) bytes.getDataSize(); return kResultOk; }
        // clang-format on

        tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
        {
            bytes.write (buffer, (size_t) numBytes);

            if (numBytesWritten != nullptr)
                *numBytesWritten = numBytes;

            return kResultOk;
        }

        juce::String text() const { return bytes.toUTF8(); }

    private:
        juce::MemoryOutputStream bytes;
    };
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

    // The framework's two classes first, in their order, then the compatibility class.
    struct Expected
    {
        const char* category;
        const char* id;
        const char* subCategories;
    };
    const Expected expected[] = {
        { "Audio Module Class", "ABCDEF019182FAEB", "Fx" },
        { "Component Controller Class", "ABCDEF011234ABCD", "Fx" },
        { "Plugin Compatibility Class", "ABCDEF01C0DEF00D", "" },
    };

    ASSERT_EQ (module.factory->countClasses(), 3);

    FUnknownPtr<IPluginFactory2> factory2 (module.factory);
    FUnknownPtr<IPluginFactory3> factory3 (module.factory);
    ASSERT_TRUE (factory2);
    ASSERT_TRUE (factory3);

    PClassInfo2 component {};
    ASSERT_EQ (factory2->getClassInfo2 (0, &component), kResultOk);

    for (int32 i = 0; i < 3; ++i)
    {
        const auto& e = expected[i];
        SCOPED_TRACE (e.category);

        PClassInfo classInfo {};
        ASSERT_EQ (module.factory->getClassInfo (i, &classInfo), kResultOk);
        EXPECT_STREQ (classInfo.category, e.category);
        EXPECT_EQ (idOf (classInfo.cid), e.id + codes());
        EXPECT_STREQ (classInfo.name, "Vorn Tarsel Opto");
        EXPECT_EQ (classInfo.cardinality, PClassInfo::kManyInstances);

        PClassInfo2 classInfo2 {};
        ASSERT_EQ (factory2->getClassInfo2 (i, &classInfo2), kResultOk);
        EXPECT_EQ (idOf (classInfo2.cid), e.id + codes());
        EXPECT_STREQ (classInfo2.category, e.category);
        EXPECT_STREQ (classInfo2.name, "Vorn Tarsel Opto");
        EXPECT_STREQ (classInfo2.subCategories, e.subCategories);
        EXPECT_STREQ (classInfo2.version, "0.4.0");
        EXPECT_STREQ (classInfo2.vendor, "Vorn Audio");
        EXPECT_STREQ (classInfo2.sdkVersion, component.sdkVersion);
        EXPECT_EQ (classInfo2.classFlags, 0u);

        PClassInfoW unicode {};
        ASSERT_EQ (factory3->getClassInfoUnicode (i, &unicode), kResultOk);
        EXPECT_EQ (idOf (unicode.cid), e.id + codes());
        EXPECT_STREQ (unicode.category, e.category);
        EXPECT_EQ (fromUtf16 (unicode.name), "Vorn Tarsel Opto");
        EXPECT_EQ (fromUtf16 (unicode.vendor), "Vorn Audio");
        EXPECT_EQ (fromUtf16 (unicode.version), "0.4.0");
        EXPECT_EQ (unicode.classFlags, 0u);
    }

    // A host that asks past the end is told so.
    PClassInfo past {};
    EXPECT_EQ (module.factory->getClassInfo (3, &past), kInvalidArgument);
    EXPECT_EQ (module.factory->getClassInfo (-1, &past), kInvalidArgument);
}

TEST (ModuleFactory, TheCompatibilityClassReplacesNothing)
{
    Module module;
    ASSERT_NE (module.factory, nullptr) << "could not load the module";

    // The class ID as the host reads it from the factory.
    PClassInfo classInfo {};
    ASSERT_EQ (module.factory->getClassInfo (2, &classInfo), kResultOk);
    ASSERT_STREQ (classInfo.category, "Plugin Compatibility Class");

    void* object = nullptr;
    ASSERT_EQ (module.factory->createInstance (classInfo.cid, published::pluginCompatibilityIid, &object), kResultOk);
    ASSERT_NE (object, nullptr);
    auto* compatibility = static_cast<published::IPluginCompatibility*> (object);

    WrittenBytes json;
    EXPECT_EQ (compatibility->getCompatibilityJSON (&json), kResultOk);
    EXPECT_EQ (compatibility->getCompatibilityJSON (nullptr), kInvalidArgument);
    compatibility->release();

    // Valid JSON: an array, and an empty one, since no older plug-in is replaced.
    juce::var parsed;
    ASSERT_TRUE (juce::JSON::parse (json.text(), parsed).wasOk()) << json.text();
    ASSERT_TRUE (parsed.isArray()) << json.text();
    EXPECT_EQ (parsed.size(), 0) << json.text();

    // The class answers for nothing but its own interface and FUnknown.
    object = reinterpret_cast<void*> (1);
    EXPECT_EQ (module.factory->createInstance (classInfo.cid, IPluginFactory_iid, &object), kNoInterface);
    EXPECT_EQ (object, nullptr);
}

// A host holds the controller and its view through whatever interface it asked for; each must lead
// back to the same object, the one the host created (COM's identity: every interface asked for
// FUnknown gives the same pointer). An interface answered by an object behind it would let the host
// reach that object directly, and through it a view that sizes itself out of the SDK's order.
TEST (ModuleFactory, TheControllerAndItsViewAreOneObjectWhateverTheHostAsksFor)
{
    Module module;
    ASSERT_NE (module.factory, nullptr) << "could not load the module";

    PClassInfo componentInfo {}, controllerInfo {};
    ASSERT_EQ (module.factory->getClassInfo (0, &componentInfo), kResultOk);
    ASSERT_EQ (module.factory->getClassInfo (1, &controllerInfo), kResultOk);
    ASSERT_STREQ (controllerInfo.category, kVstComponentControllerClass);

    Vst::IComponent* component = nullptr;
    Vst::IEditController* controller = nullptr;
    ASSERT_EQ (module.factory->createInstance (componentInfo.cid, Vst::IComponent_iid, reinterpret_cast<void**> (&component)), kResultOk);
    ASSERT_EQ (module.factory->createInstance (controllerInfo.cid, Vst::IEditController_iid, reinterpret_cast<void**> (&controller)), kResultOk);
    ASSERT_EQ (component->initialize (nullptr), kResultOk);
    ASSERT_EQ (controller->initialize (nullptr), kResultOk);

    const auto identityOf = [] (FUnknown* object) {
        FUnknown* identity = nullptr;
        object->queryInterface (FUnknown_iid, reinterpret_cast<void**> (&identity));

        if (identity != nullptr)
            identity->release();

        return identity;
    };

    /** Every interface of a list the object answers, each asked for its identity. */
    const auto checkOneObject = [&identityOf] (FUnknown* object, std::initializer_list<std::pair<const char*, const char*>> interfaces) {
        const auto identity = identityOf (object);
        ASSERT_NE (identity, nullptr);

        for (const auto& [name, iid] : interfaces)
        {
            FUnknown* answer = nullptr;

            if (object->queryInterface (iid, reinterpret_cast<void**> (&answer)) != kResultOk || answer == nullptr)
                continue;

            EXPECT_EQ (identityOf (answer), identity) << name << " leads to another object";
            answer->release();
        }
    };

    checkOneObject (controller, { { "IPluginBase", IPluginBase_iid }, { "IEditController", Vst::IEditController_iid }, { "IEditController2", Vst::IEditController2_iid }, { "IConnectionPoint", Vst::IConnectionPoint_iid }, { "IMidiMapping", Vst::IMidiMapping_iid }, { "IUnitInfo", Vst::IUnitInfo_iid }, { "IInfoListener", Vst::ChannelContext::IInfoListener_iid }, { "IDependent", IDependent_iid } });

    // The interfaces a host uses beside IEditController are there.
    for (const auto* iid : { Vst::IConnectionPoint_iid, Vst::IUnitInfo_iid, Vst::IMidiMapping_iid })
    {
        FUnknown* answer = nullptr;
        EXPECT_EQ (controller->queryInterface (iid, reinterpret_cast<void**> (&answer)), kResultOk);

        if (answer != nullptr)
            answer->release();
    }

    // Connected as a host connects them, the controller makes a view.
    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;
    ASSERT_EQ (component->queryInterface (Vst::IConnectionPoint_iid, reinterpret_cast<void**> (&componentPoint)), kResultOk);
    ASSERT_EQ (controller->queryInterface (Vst::IConnectionPoint_iid, reinterpret_cast<void**> (&controllerPoint)), kResultOk);
    componentPoint->connect (controllerPoint);
    controllerPoint->connect (componentPoint);

    if (auto* view = controller->createView (Vst::ViewType::kEditor))
    {
        checkOneObject (view, { { "IPlugView", IPlugView_iid }, { "IPlugViewContentScaleSupport", IPlugViewContentScaleSupport_iid } });

        ViewRect size {};
        EXPECT_EQ (view->getSize (&size), kResultTrue);
        EXPECT_EQ (size.getWidth(), 1100);
        EXPECT_EQ (size.getHeight(), 480);

        // The size check keeps the proportions from the edge that moved: the bottom edge alone
        // dragged down grows the window, dragged up shrinks it.
        for (const auto& [draggedHeight, grows] : { std::pair (540, true), std::pair (420, false) })
        {
            ViewRect dragged { 0, 0, 1100, draggedHeight };
            EXPECT_EQ (view->checkSizeConstraint (&dragged), kResultTrue);
            EXPECT_EQ (dragged.getHeight() > 480, grows) << dragged.getWidth() << "x" << dragged.getHeight();
            EXPECT_NEAR (dragged.getWidth(), dragged.getHeight() * 1100.0 / 480.0, 2.0) << dragged.getWidth() << "x" << dragged.getHeight();
        }

        view->release();
    }
    else
    {
        ADD_FAILURE() << "the controller made no view";
    }

    controllerPoint->disconnect (componentPoint);
    componentPoint->disconnect (controllerPoint);
    controllerPoint->release();
    componentPoint->release();
    controller->terminate();
    component->terminate();
    controller->release();
    component->release();
}
