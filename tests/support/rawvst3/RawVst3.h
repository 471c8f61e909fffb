// A VST3 host of our own in a few classes, without any framework: the module loaded by hand, its
// audio component and controller made and connected as a DAW's own VST3 code does, and blocks
// processed with parameter points at any offset, which JUCE's VST3 hosting never sends. Shared
// by the module's tests and the bare-host benchmark; it needs only the SDK's interface headers.
#pragma once

// The SDK's headers shadow a member in one constructor, which this project's warnings report.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include <pluginterfaces/base/funknown.h>
#pragma GCC diagnostic pop

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#if defined(_WIN32)
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #ifndef WIN32_LEAN_AND_MEAN
  #define WIN32_LEAN_AND_MEAN
 #endif
 #include <windows.h>
#else
 #include <dlfcn.h>
#endif

namespace rawvst3
{
    using namespace Steinberg;
    using namespace Steinberg::Vst;

    /** The module binary inside a VST3 bundle folder, for this platform. */
    inline std::string moduleBinaryOf (const std::string& bundle)
    {
        // The name is whatever follows the last slash, so a path ending in a slash would give an
        // empty name and no usable binary path. A path without a slash works too, since npos plus
        // one wraps to 0.
        const auto name = bundle.substr (bundle.find_last_of ('/') + 1);
#if defined(_WIN32)
        return bundle + "/Contents/x86_64-win/" + name;
#else
        // Drops the bundle's extension for the binary: /x/Foo.vst3 gives
        // /x/Foo.vst3/Contents/x86_64-linux/Foo.so.
        return bundle + "/Contents/x86_64-linux/" + name.substr (0, name.rfind ('.')) + ".so";
#endif
    }

    /** The module loaded as a host loads it: entry point first, exit point last. */
    struct Module
    {
        explicit Module (const std::string& bundle)
        {
#if defined(_WIN32)
            library = LoadLibraryA (moduleBinaryOf (bundle).c_str());
            const auto symbol = [this] (const char* name) { return reinterpret_cast<void*> (GetProcAddress ((HMODULE) library, name)); };
#else
            // RTLD_NOW resolves undefined functions at load, so a missing one fails here and not
            // in the middle of a process call. RTLD_LOCAL keeps the module's symbols from
            // resolving references in libraries loaded later.
            library = dlopen (moduleBinaryOf (bundle).c_str(), RTLD_NOW | RTLD_LOCAL);
            // Must not be called before the null check below: dlsym on a null handle searches the
            // whole process on Linux and could find another library's function.
            const auto symbol = [this] (const char* name) { return dlsym (library, name); };
#endif
            handle = library;

            // Then, as hosts must, the module's entry point before anything else (its exit point
            // comes last).
            if (library == nullptr)
                return;

#if defined(_WIN32)
            using EntryProc = bool (PLUGIN_API*)();
            auto entry = reinterpret_cast<EntryProc> (symbol ("InitDll"));
            entered = entry != nullptr && entry();
            exitProc = reinterpret_cast<ExitProc> (symbol ("ExitDll"));
#else
            using EntryProc = bool (PLUGIN_API*) (void*);
            auto entry = reinterpret_cast<EntryProc> (symbol ("ModuleEntry"));
            // A missing entry point, or one that returns false, leaves entered false, and the
            // destructor then skips the exit point. The module gets its own dlopen handle as the
            // argument.
            entered = entry != nullptr && entry (library);
            exitProc = reinterpret_cast<ExitProc> (symbol ("ModuleExit"));
#endif

            using FactoryProc = IPluginFactory*(PLUGIN_API*) ();
            // The factory comes with a reference that this object owns and gives back in the
            // destructor.
            if (auto getFactory = reinterpret_cast<FactoryProc> (symbol ("GetPluginFactory")))
                factory = getFactory();
        }

        ~Module()
        {
            // The factory's code lives in the library, so its reference goes first, then the exit
            // point runs, and the library is unloaded last. Any other order would call into a
            // module that is shut down or unmapped.
            if (factory != nullptr)
                factory->release();

            if (exitProc != nullptr && entered)
                exitProc();

#if defined(_WIN32)
            if (library != nullptr)
                FreeLibrary ((HMODULE) library);
#else
            if (library != nullptr)
                dlclose (library);
#endif
        }

        // A copy would release the factory, run the exit point and close the library a second
        // time.
        Module (const Module&) = delete;
        Module& operator= (const Module&) = delete;

        using ExitProc = bool (PLUGIN_API*)();

        void* library = nullptr;
        // The same value as library, null when loading failed.
        void* handle = nullptr;
        bool entered = false;
        ExitProc exitProc = nullptr;
        IPluginFactory* factory = nullptr;
    };

    //==============================================================================================
    /** A host's queue of one parameter's points in a block, in order of offset. */
    class Queue final : public IParamValueQueue
    {
    public:
        // Room for 64 points up front, so adding up to that many does not allocate again.
        explicit Queue (ParamID parameterId) : id (parameterId) { points.reserve (64); }

        tresult PLUGIN_API queryInterface (const TUID, void** obj) override
        {
            *obj = nullptr;
            return kNoInterface;
        }
        // The reference count is a constant, because the queue lives inside the vector in Changes.
        // A plug-in's release therefore cannot delete it, and no reference keeps it alive once
        // that vector drops it.
        uint32 PLUGIN_API addRef() override { return 1; }
        uint32 PLUGIN_API release() override { return 1; }

        ParamID PLUGIN_API getParameterId() override { return id; }
        int32 PLUGIN_API getPointCount() override { return (int32) points.size(); }

        tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, ParamValue& value) override
        {
            // An index outside the points fails and leaves both output arguments as they were.
            if (index < 0 || index >= (int32) points.size())
                return kResultFalse;

            sampleOffset = points[(size_t) index].first;
            value = points[(size_t) index].second;
            return kResultTrue;
        }

        tresult PLUGIN_API addPoint (int32 sampleOffset, ParamValue value, int32& index) override
        {
            // Points are appended as they come and nothing sorts them, so the caller has to add
            // them in ascending offset. Two points at the same offset are both kept.
            index = (int32) points.size();
            points.emplace_back (sampleOffset, value);
            return kResultOk;
        }

    private:
        ParamID id;
        std::vector<std::pair<int32, ParamValue>> points;
    };

    /** A host's parameter changes for a block: one queue per parameter that has points in it. */
    class Changes final : public IParameterChanges
    {
    public:
        // Room for 32 parameters. Queues are handed out as pointers into the vector, and those
        // stay valid while it does not reallocate; a 33rd parameter may move every queue and leave
        // earlier pointers dangling.
        Changes() { queues.reserve (32); }

        tresult PLUGIN_API queryInterface (const TUID, void** obj) override
        {
            *obj = nullptr;
            return kNoInterface;
        }
        uint32 PLUGIN_API addRef() override { return 1; }
        uint32 PLUGIN_API release() override { return 1; }

        int32 PLUGIN_API getParameterCount() override { return (int32) queues.size(); }

        IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
        {
            return index >= 0 && index < (int32) queues.size() ? &queues[(size_t) index] : nullptr;
        }

        IParamValueQueue* PLUGIN_API addParameterData (const ParamID& id, int32& index) override
        {
            // A parameter that already has a queue gets that one back, which keeps one queue per
            // ID. Adding points for IDs 7, 9 and 7 gives two queues, the first holding two points.
            for (size_t i = 0; i < queues.size(); ++i)
            {
                if (queues[i].getParameterId() == id)
                {
                    index = (int32) i;
                    return &queues[i];
                }
            }

            // Taken before the queue is added, when the size equals the new queue's index.
            index = (int32) queues.size();
            return &queues.emplace_back (id);
        }

        /** Adds a point to a parameter's queue. */
        void add (ParamID id, int32 offset, ParamValue value)
        {
            int32 index = 0;
            // The one index variable receives the queue's index and is then overwritten with the
            // point's; neither is needed here.
            addParameterData (id, index)->addPoint (offset, value, index);
        }

        // Ends the life of each queue, so pointers handed out earlier become invalid. The vector
        // keeps its capacity, but each queue's point storage is freed and reserved anew on the
        // next add.
        void clear() { queues.clear(); }

    private:
        std::vector<Queue> queues;
    };

    //==============================================================================================
    /** A host's stream in memory, as it hands one to getState and setState: it reads, writes
        and seeks, and tells no size, as a host's file stream may not.
    */
    class Stream final : public IBStream
    {
    public:
        Stream() = default;
        // The position starts at 0, so the content given is read from its beginning.
        explicit Stream (std::vector<char> content) : bytes (std::move (content)) {}

        tresult PLUGIN_API queryInterface (const TUID, void** obj) override
        {
            *obj = nullptr;
            return kNoInterface;
        }
        uint32 PLUGIN_API addRef() override { return 1; }
        uint32 PLUGIN_API release() override { return 1; }

        tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
        {
            // Reads what is left when less remains than was asked: with 10 bytes and the position
            // at 8, a request for 4 copies 2. A negative request counts as 0. The subtraction
            // relies on the position not exceeding the size, so bytes must not be shrunk from
            // outside below it.
            const auto count = std::min ((size_t) std::max (numBytes, (int32) 0), bytes.size() - position);
            std::memcpy (buffer, bytes.data() + position, count);
            position += count;

            if (numBytesRead != nullptr)
                *numBytesRead = (int32) count;

            // A short or empty read still succeeds; the caller learns of the end from the number
            // of bytes read.
            return kResultOk;
        }

        tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
        {
            const auto count = (size_t) std::max (numBytes, (int32) 0);
            // Overwrites in place and grows when the write runs past the end: with 10 bytes,
            // writing 4 at position 8 makes 12, while writing 4 at position 2 leaves 10.
            bytes.resize (std::max (bytes.size(), position + count));
            std::memcpy (bytes.data() + position, buffer, count);
            position += count;

            if (numBytesWritten != nullptr)
                *numBytesWritten = (int32) count;

            return kResultOk;
        }

        tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
        {
            // Any mode other than set or current counts from the end.
            const auto base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? (int64) position
                                                                          : (int64) bytes.size();

            // The end itself is a valid position, but nothing beyond it, which keeps the
            // subtraction in read from wrapping. A refused seek leaves the position unchanged.
            if (base + pos < 0 || base + pos > (int64) bytes.size())
                return kResultFalse;

            position = (size_t) (base + pos);

            if (result != nullptr)
                *result = (int64) position;

            return kResultTrue;
        }

        tresult PLUGIN_API tell (int64* pos) override
        {
            *pos = (int64) position;
            return kResultTrue;
        }

        std::vector<char> bytes;

    private:
        size_t position = 0;
    };

    //==============================================================================================
    /** The module's audio component and its controller, made, connected and started as a host
        does, stereo in and out; ready says whether all of it worked.
    */
    struct Instance
    {
        Instance (const std::string& bundle, double sampleRateHz, int32 maxBlock)
            : module (bundle)
        {
            // Each early return leaves ready false and the pointers not yet obtained null, which
            // is what the destructor tests before it cleans up.
            if (module.factory == nullptr)
                return;

            for (int32 i = 0; i < module.factory->countClasses(); ++i)
            {
                PClassInfo info {};
                module.factory->getClassInfo (i, &info);

                // The audio component is recognised by its class category, so the caller needs to
                // know neither its name nor its ID.
                if (std::strcmp (info.category, kVstAudioEffectClass) == 0)
                    module.factory->createInstance (info.cid, IComponent_iid, reinterpret_cast<void**> (&component));
            }

            if (component == nullptr || component->initialize (nullptr) != kResultOk)
                return;

            TUID controllerId {};
            // The component itself names the class of its controller, so the two halves belong
            // together.
            component->getControllerClassId (controllerId);
            module.factory->createInstance (controllerId, IEditController_iid, reinterpret_cast<void**> (&controller));
            // The processor is another interface of the component, not a new object, but the query
            // adds a reference that has to be released separately.
            component->queryInterface (IAudioProcessor_iid, reinterpret_cast<void**> (&processor));

            if (controller == nullptr || processor == nullptr || controller->initialize (nullptr) != kResultOk)
                return;

            // The two halves find each other through their connection points.
            component->queryInterface (IConnectionPoint_iid, reinterpret_cast<void**> (&componentPoint));
            controller->queryInterface (IConnectionPoint_iid, reinterpret_cast<void**> (&controllerPoint));

            if (componentPoint == nullptr || controllerPoint == nullptr)
                return;

            componentPoint->connect (controllerPoint);
            controllerPoint->connect (componentPoint);

            SpeakerArrangement stereo = SpeakerArr::kStereo;
            // VST3 lets arrangements, bus activation and processing setup change only while the
            // component is inactive, so all of them come before setActive.
            processor->setBusArrangements (&stereo, 1, &stereo, 1);
            component->activateBus (kAudio, kInput, 0, true);
            component->activateBus (kAudio, kOutput, 0, true);

            // The mode and sample size must match what process puts in its data, and blocks passed
            // to process must not exceed maxBlock.
            ProcessSetup setup { kOffline, kSample32, maxBlock, sampleRateHz };
            context.sampleRate = sampleRateHz;
            // The order matters: set up, activate, then start processing. The chain stops at the
            // first call that does not return kResultOk.
            ready = processor->setupProcessing (setup) == kResultOk && component->setActive (true) == kResultOk
                 && processor->setProcessing (true) == kResultOk;
        }

        ~Instance()
        {
            if (ready)
            {
                // Undoes the start in reverse: processing stops before the component is
                // deactivated.
                processor->setProcessing (false);
                component->setActive (false);
            }

            // Both pointers set means the constructor reached the connect calls, so there is a
            // connection to undo while both halves still exist.
            if (componentPoint != nullptr && controllerPoint != nullptr)
            {
                componentPoint->disconnect (controllerPoint);
                controllerPoint->disconnect (componentPoint);
            }

            // These are extra references to the component and controller, given back before either
            // is terminated and its main reference released.
            for (auto* object : { static_cast<FUnknown*> (controllerPoint), static_cast<FUnknown*> (componentPoint),
                                  static_cast<FUnknown*> (processor) })
                if (object != nullptr)
                    object->release();

            if (controller != nullptr)
            {
                controller->terminate();
                controller->release();
            }

            if (component != nullptr)
            {
                component->terminate();
                component->release();
            }
        }

        Instance (const Instance&) = delete;
        Instance& operator= (const Instance&) = delete;

        /** The parameters' IDs in the controller's order. */
        std::vector<ParamID> parameterIds() const
        {
            std::vector<ParamID> ids;

            // Needs a controller, so call this only on an instance that is ready.
            for (int32 i = 0; i < controller->getParameterCount(); ++i)
            {
                ParameterInfo info {};
                controller->getParameterInfo (i, info);
                ids.push_back (info.id);
            }

            return ids;
        }

        /** Processes one block of stereo, in place or from inputs into outputs, at a position of the
            timeline, with the changes given (or none).
        */
        tresult process (float* const* inputs, float* const* outputs, int32 numSamples, int64 position, IParameterChanges* changes)
        {
            inputBus.numChannels = outputBus.numChannels = 2;
            // The SDK's field wants non-const pointers, hence the cast. Passing the same channels
            // as inputs and outputs processes in place.
            inputBus.channelBuffers32 = const_cast<float**> (inputs);
            outputBus.channelBuffers32 = const_cast<float**> (outputs);
            // The context's sample rate stays from the constructor; only the position moves. The
            // caller advances it, as in block 3 of 256 samples starting at 768.
            context.projectTimeSamples = position;

            // Starts with every pointer null, so the plug-in is offered no events and no queue for
            // output parameter changes.
            ProcessData data {};
            data.processMode = kOffline;
            data.symbolicSampleSize = kSample32;
            data.numSamples = numSamples;
            data.numInputs = data.numOutputs = 1;
            data.inputs = &inputBus;
            data.outputs = &outputBus;
            // The plug-in gets this pointer as it is, so the changes must outlive the call; null
            // means there are none.
            data.inputParameterChanges = changes;
            data.processContext = &context;
            return processor->process (data);
        }

        // Declared first so that it is destroyed last: the destructor's releases call code inside
        // the library, which has to stay loaded until they are done.
        Module module;
        IComponent* component = nullptr;
        IAudioProcessor* processor = nullptr;
        IEditController* controller = nullptr;
        IConnectionPoint* componentPoint = nullptr;
        IConnectionPoint* controllerPoint = nullptr;
        bool ready = false;

    private:
        AudioBusBuffers inputBus {}, outputBus {};
        ProcessContext context {};
    };
}
