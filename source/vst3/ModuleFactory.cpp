// The module's factory entry point: JUCE's VST3 client lists the component and its controller, and
// this factory passes everything to it and adds the compatibility class, through which a host
// learns which older plug-ins the module replaces (none). A JUCE that lists a compatibility class
// of its own (JUCE 8) has it replaced by this one, so the module answers the same on either. The
// audio component it makes is the framework's behind a proxy that applies parameter points at
// their samples (SampleAccurateComponent.cpp), and its edit controller the framework's behind a
// proxy whose view sizes itself in the SDK's order (StrictView.cpp).
#include "PluginCompatibility.h"
#include "References.h"
#include "SampleAccurateComponent.h"
#include "StrictView.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/vsttypes.h>

#include <atomic>
#include <cstring>
#include <vector>

// JUCE's client, compiled with its entry point renamed (JuceClientPrefix.h).
extern "C" Steinberg::IPluginFactory* PLUGIN_API juceClientGetPluginFactory();

namespace Vst3Module
{
    using namespace Steinberg;

    DEF_CLASS_IID (IPluginCompatibility)

    namespace
    {
        // The framework's scheme for class IDs: a fixed word per class, then the two codes.
        const TUID compatibilityClassId = INLINE_UID (0xABCDEF01, 0xC0DEF00D, JucePlugin_ManufacturerCode, JucePlugin_PluginCode);

        // The plug-in replaces no older plug-in, so its list holds no entry.
        constexpr char compatibilityJson[] = "[]";

        bool sameId (const void* a, const void* b)
        {
            return a != nullptr && b != nullptr && std::memcmp (a, b, sizeof (TUID)) == 0;
        }

        PClassInfo2 compatibilityClassInfo()
        {
            return { compatibilityClassId, PClassInfo::kManyInstances, compatibilityClassCategory,
                     JucePlugin_Name, 0, "", JucePlugin_Manufacturer, JucePlugin_VersionString, kVstVersionString };
        }

        /** Hands out another reference to an object for each interface it was asked for. */
        template <typename Interface, typename Object>
        tresult answer (Object* object, void** result)
        {
            object->addRef();
            *result = static_cast<Interface*> (object);
            return kResultOk;
        }

        //==========================================================================================
        /** The reference counting both objects here share. */
        template <typename Interface>
        class Counted : public Interface
        {
        public:
            virtual ~Counted() = default;

            uint32 PLUGIN_API addRef() override { return references.add(); }
            uint32 PLUGIN_API release() override { return references.release (this); }

        private:
            References references;
        };

        //==========================================================================================
        class Compatibility final : public Counted<IPluginCompatibility>
        {
        public:
            tresult PLUGIN_API queryInterface (const TUID queried, void** result) override
            {
                if (result == nullptr)
                    return kInvalidArgument;

                if (sameId (queried, IPluginCompatibility_iid) || sameId (queried, FUnknown_iid))
                    return answer<IPluginCompatibility> (this, result);

                *result = nullptr;
                return kNoInterface;
            }

            tresult PLUGIN_API getCompatibilityJSON (IBStream* stream) override
            {
                if (stream == nullptr)
                    return kInvalidArgument;

                constexpr auto length = (int32) sizeof (compatibilityJson) - 1;
                int32 written = 0;

                if (stream->write (const_cast<char*> (compatibilityJson), length, &written) != kResultOk || written != length)
                    return kResultFalse;

                return kResultOk;
            }
        };

        //==========================================================================================
        class Factory;
        Factory* moduleFactory = nullptr;

        /** JUCE's factory with the compatibility class at the end, after the framework's own
            classes in their order (without the framework's compatibility class, where it has one).
            Host context, factory information and every other class go to JUCE's.
        */
        class Factory final : public Counted<IPluginFactory3>
        {
        public:
            /** Takes over the one reference to the client's factory that the caller holds. */
            explicit Factory (IPluginFactory* clientFactory)
                : client (clientFactory)
            {
                client->queryInterface (IPluginFactory2_iid, reinterpret_cast<void**> (&client2));
                client->queryInterface (IPluginFactory3_iid, reinterpret_cast<void**> (&client3));

                for (int32 i = 0; i < client->countClasses(); ++i)
                {
                    PClassInfo info {};

                    if (client->getClassInfo (i, &info) != kResultOk || std::strcmp (info.category, compatibilityClassCategory) == 0)
                        continue;

                    clientIndices.push_back (i);

                    if (std::strcmp (info.category, kVstAudioEffectClass) == 0)
                        std::memcpy (componentClassId, info.cid, sizeof (TUID));
                }

                clientClasses = (int32) clientIndices.size();
            }

            ~Factory() override
            {
                if (moduleFactory == this)
                    moduleFactory = nullptr;

                if (client3 != nullptr)
                    client3->release();

                if (client2 != nullptr)
                    client2->release();

                client->release();
            }

            tresult PLUGIN_API queryInterface (const TUID queried, void** result) override
            {
                if (result == nullptr)
                    return kInvalidArgument;

                if (sameId (queried, IPluginFactory3_iid) && client3 != nullptr)
                    return answer<IPluginFactory3> (this, result);

                if (sameId (queried, IPluginFactory2_iid) && client2 != nullptr)
                    return answer<IPluginFactory2> (this, result);

                if (sameId (queried, IPluginFactory_iid) || sameId (queried, FUnknown_iid))
                    return answer<IPluginFactory> (this, result);

                // The framework's factory answers other interfaces so; hosts see no difference.
                *result = nullptr;
                return kNotImplemented;
            }

            //==========================================================================================
            tresult PLUGIN_API getFactoryInfo (PFactoryInfo* info) override
            {
                return client->getFactoryInfo (info);
            }

            int32 PLUGIN_API countClasses() override
            {
                return clientClasses + 1;
            }

            tresult PLUGIN_API getClassInfo (int32 index, PClassInfo* info) override
            {
                if (info == nullptr || index < 0 || index > clientClasses)
                    return kInvalidArgument;

                if (index < clientClasses)
                    return client->getClassInfo (clientIndices[(size_t) index], info);

                const auto ours = compatibilityClassInfo();
                *info = PClassInfo (ours.cid, ours.cardinality, ours.category, ours.name);
                return kResultOk;
            }

            tresult PLUGIN_API getClassInfo2 (int32 index, PClassInfo2* info) override
            {
                if (info == nullptr || index < 0 || index > clientClasses || client2 == nullptr)
                    return kInvalidArgument;

                if (index < clientClasses)
                    return client2->getClassInfo2 (clientIndices[(size_t) index], info);

                *info = compatibilityClassInfo();
                return kResultOk;
            }

            tresult PLUGIN_API getClassInfoUnicode (int32 index, PClassInfoW* info) override
            {
                if (info == nullptr || index < 0 || index > clientClasses || client3 == nullptr)
                    return kInvalidArgument;

                if (index < clientClasses)
                    return client3->getClassInfoUnicode (clientIndices[(size_t) index], info);

                info->fromAscii (compatibilityClassInfo());
                return kResultOk;
            }

            tresult PLUGIN_API createInstance (FIDString classId, FIDString interfaceId, void** result) override
            {
                if (sameId (classId, componentClassId))
                    return createComponent (classId, interfaceId, result);

                if (! sameId (classId, compatibilityClassId))
                    return createFrameworkInstance (*client, classId, interfaceId, result);

                if (result == nullptr || interfaceId == nullptr)
                    return kInvalidArgument;

                auto* instance = new Compatibility();
                const auto status = instance->queryInterface (interfaceId, result);
                instance->release();
                return status;
            }

            tresult PLUGIN_API setHostContext (FUnknown* context) override
            {
                return client3 != nullptr ? client3->setHostContext (context) : kNotImplemented;
            }

        private:
            /** The framework's audio component, behind the proxy that every interface leads to. */
            tresult createComponent (FIDString classId, FIDString interfaceId, void** result)
            {
                if (result == nullptr || interfaceId == nullptr)
                    return kInvalidArgument;

                *result = nullptr;
                Vst::IComponent* frameworkComponent = nullptr;
                const auto created = client->createInstance (classId, Vst::IComponent_iid, reinterpret_cast<void**> (&frameworkComponent));

                if (created != kResultOk || frameworkComponent == nullptr)
                    return created != kResultOk ? created : kNoInterface;

                auto* proxy = wrapComponent (frameworkComponent);
                const auto status = proxy->queryInterface (interfaceId, result);
                proxy->release();
                return status;
            }

            // The framework's classes this factory lists, by their index in the framework's factory.
            std::vector<int32> clientIndices;
            int32 clientClasses = 0;
            TUID componentClassId {};

            IPluginFactory* client;
            IPluginFactory2* client2 = nullptr;
            IPluginFactory3* client3 = nullptr;
        };
    }
}

//==================================================================================================
// The module's entry point. Like the framework's, it keeps one factory while any host holds it,
// and each call hands out one more reference.
extern "C" SMTG_EXPORT_SYMBOL Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory()
{
    using namespace Vst3Module;

    if (moduleFactory != nullptr)
    {
        moduleFactory->addRef();
        return moduleFactory;
    }

    auto* client = juceClientGetPluginFactory();

    if (client == nullptr)
        return client;

    moduleFactory = new Factory (client);
    return moduleFactory;
}
