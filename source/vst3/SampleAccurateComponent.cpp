// The audio component's proxy: it runs a block that carries parameter points inside it as several
// calls of the framework's process, one part per point's offset, so every point takes effect at its
// own sample; every other call goes to the framework's component unchanged.
//
// Why a proxy: JUCE 7's VST3 client applies only the last point of each queue, from the block's
// first sample, so a host that sends points at offsets inside a block (Ardour does, and never splits
// its cycle for a VST3 plug-in) would hear every change up to a block early, by an amount that
// depends on its buffer size. Splitting the block in front of the framework changes nothing in it:
// each part is a whole block to the framework, with one point per changed parameter at its start,
// the host's buffers advanced to the part, and the transport position of the part's first sample.
//
// It also reads a stored state before the framework does: JUCE 7's component trusts the length
// recorded in its own trailer at the state's end, and a length that does not fit inside the state
// makes it read outside the host's buffer.
#include "SampleAccurateComponent.h"
#include "References.h"

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

namespace Vst3Module
{
    using namespace Steinberg;
    using namespace Steinberg::Vst;

    namespace
    {
        bool sameIid (const void* a, const void* b)
        {
            return a != nullptr && b != nullptr && std::memcmp (a, b, sizeof (TUID)) == 0;
        }

        // The framework's own interface to the processor it shares between component and controller
        // (JUCE's JuceAudioProcessor): JUCE's controller asks the component it is connected to for
        // it. It reaches the processor's parameters and state, never the component's process call.
        const TUID frameworkProcessorIid = INLINE_UID (0x0101ABAB, 0xABCDEF01, JucePlugin_ManufacturerCode, JucePlugin_PluginCode);

        // What one part can carry; a block beyond them is handed over whole, as the framework takes it.
        constexpr int32 maxQueues = 64;
        constexpr int32 maxBuses = 8;
        constexpr int32 maxChannels = 64;

        //==========================================================================================
        // A stored state is a few kilobytes; anything far beyond is not one of ours.
        constexpr size_t maxStateBytes = 8 * 1024 * 1024;

        // What JUCE's component appends to a state: an int64 zero, its private data, the private
        // data's length as a little-endian uint64, and this identifier, last.
        constexpr char frameworkTrailerId[] = "JUCEPrivateData";
        constexpr size_t trailerIdBytes = sizeof (frameworkTrailerId) - 1;

        /** Reads a stream from its start to its end; false when it cannot be read or is too big. */
        bool readWholeStream (IBStream& stream, std::vector<char>& bytes)
        {
            if (stream.seek (0, IBStream::kIBSeekSet, nullptr) != kResultTrue)
                return false;

            constexpr int32 chunkBytes = 4096;

            for (;;)
            {
                const auto used = bytes.size();
                bytes.resize (used + (size_t) chunkBytes);

                // Some hosts report a failure with the last bytes read, so the count decides.
                int32 bytesRead = 0;
                stream.read (bytes.data() + used, chunkBytes, &bytesRead);
                bytes.resize (used + (size_t) std::clamp (bytesRead, (int32) 0, chunkBytes));

                if (bytesRead <= 0)
                    return true;

                if (bytes.size() > maxStateBytes)
                    return false;
            }
        }

        /** False for a state that ends in the framework's identifier but records a private data
            length that, with the trailer around it, does not fit inside the state.
        */
        bool frameworkTrailerFits (const std::vector<char>& bytes)
        {
            const auto size = bytes.size();

            if (size < trailerIdBytes + sizeof (uint64)
                || std::memcmp (bytes.data() + size - trailerIdBytes, frameworkTrailerId, trailerIdBytes) != 0)
                return true;

            unsigned char recorded[sizeof (uint64)];
            std::memcpy (recorded, bytes.data() + size - trailerIdBytes - sizeof (uint64), sizeof (uint64));

            uint64 privateBytes = 0;

            for (size_t i = sizeof (uint64); i-- > 0;)
                privateBytes = (privateBytes << 8) | recorded[i];

            // The zero before the private data and the recorded length after it, then the identifier.
            const auto framing = trailerIdBytes + 2 * sizeof (uint64);
            return size >= framing && privateBytes <= size - framing;
        }

        /** A state already read, handed to the framework as a sized stream it only reads. It lives
            on the caller's stack for one call, so it counts nothing.
        */
        class StateStream final : public IBStream,
                                  public ISizeableStream
        {
        public:
            explicit StateStream (const std::vector<char>& stateBytes) : bytes (stateBytes) {}

            tresult PLUGIN_API queryInterface (const TUID queried, void** result) override
            {
                if (result == nullptr)
                    return kInvalidArgument;

                if (sameIid (queried, IBStream_iid) || sameIid (queried, FUnknown_iid))
                    *result = static_cast<IBStream*> (this);
                else if (sameIid (queried, ISizeableStream_iid))
                    *result = static_cast<ISizeableStream*> (this);
                else
                    *result = nullptr;

                return *result != nullptr ? kResultOk : kNoInterface;
            }

            uint32 PLUGIN_API addRef() override { return 1; }
            uint32 PLUGIN_API release() override { return 1; }

            tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
            {
                const auto count = (size_t) std::clamp ((int64) numBytes, (int64) 0, size() - position);

                if (count > 0)
                    std::memcpy (buffer, bytes.data() + position, count);

                position += (int64) count;

                if (numBytesRead != nullptr)
                    *numBytesRead = (int32) count;

                return kResultTrue;
            }

            tresult PLUGIN_API write (void*, int32, int32* numBytesWritten) override
            {
                if (numBytesWritten != nullptr)
                    *numBytesWritten = 0;

                return kResultFalse;
            }

            tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
            {
                const auto base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position
                                                                              : size();
                const auto target = base + pos;

                if (mode < kIBSeekSet || mode > kIBSeekEnd || target < 0 || target > size())
                    return kResultFalse;

                position = target;

                if (result != nullptr)
                    *result = position;

                return kResultTrue;
            }

            tresult PLUGIN_API tell (int64* pos) override
            {
                if (pos == nullptr)
                    return kInvalidArgument;

                *pos = position;
                return kResultTrue;
            }

            tresult PLUGIN_API getStreamSize (int64& result) override
            {
                result = size();
                return kResultTrue;
            }

            tresult PLUGIN_API setStreamSize (int64) override { return kResultFalse; }

        private:
            int64 size() const { return (int64) bytes.size(); }

            const std::vector<char>& bytes;
            int64 position = 0;
        };

        //==========================================================================================
        /** One parameter's value at a part's first sample, as the only point of its queue. Owned by
            the proxy, which outlives every process call that hands it out, so it counts nothing.
        */
        class PartQueue final : public IParamValueQueue
        {
        public:
            tresult PLUGIN_API queryInterface (const TUID queried, void** result) override
            {
                if (result == nullptr)
                    return kInvalidArgument;

                if (sameIid (queried, IParamValueQueue_iid) || sameIid (queried, FUnknown_iid))
                {
                    *result = static_cast<IParamValueQueue*> (this);
                    return kResultOk;
                }

                *result = nullptr;
                return kNoInterface;
            }

            uint32 PLUGIN_API addRef() override { return 1; }
            uint32 PLUGIN_API release() override { return 1; }

            ParamID PLUGIN_API getParameterId() override { return id; }
            int32 PLUGIN_API getPointCount() override { return 1; }

            tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, ParamValue& pointValue) override
            {
                if (index != 0)
                    return kResultFalse;

                sampleOffset = 0;
                pointValue = value;
                return kResultTrue;
            }

            tresult PLUGIN_API addPoint (int32, ParamValue, int32&) override { return kResultFalse; }

            ParamID id = 0;
            ParamValue value = 0.0;
        };

        /** The parameter changes of one part: the host's, read only. */
        class PartChanges final : public IParameterChanges
        {
        public:
            tresult PLUGIN_API queryInterface (const TUID queried, void** result) override
            {
                if (result == nullptr)
                    return kInvalidArgument;

                if (sameIid (queried, IParameterChanges_iid) || sameIid (queried, FUnknown_iid))
                {
                    *result = static_cast<IParameterChanges*> (this);
                    return kResultOk;
                }

                *result = nullptr;
                return kNoInterface;
            }

            uint32 PLUGIN_API addRef() override { return 1; }
            uint32 PLUGIN_API release() override { return 1; }

            int32 PLUGIN_API getParameterCount() override { return count; }

            IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
            {
                return index >= 0 && index < count ? &queues[index] : nullptr;
            }

            IParamValueQueue* PLUGIN_API addParameterData (const ParamID&, int32& index) override
            {
                index = -1;
                return nullptr;
            }

            PartQueue queues[maxQueues];
            int32 count = 0;
        };

        /** The host's transport as it stands at a sample inside the block. */
        ProcessContext contextAt (const ProcessContext& blockStart, int32 offset)
        {
            auto context = blockStart;
            context.projectTimeSamples += offset;

            if ((context.state & ProcessContext::kContTimeValid) != 0)
                context.continousTimeSamples += offset;

            if (! (context.sampleRate > 0.0))
                return context;

            const auto seconds = (double) offset / context.sampleRate;

            if ((context.state & ProcessContext::kSystemTimeValid) != 0)
                context.systemTime += (int64) std::llround (seconds * 1.0e9);

            const auto tempoValid = (context.state & ProcessContext::kTempoValid) != 0 && context.tempo > 0.0;

            if (tempoValid && (context.state & ProcessContext::kProjectTimeMusicValid) != 0)
            {
                context.projectTimeMusic += seconds * context.tempo / 60.0;

                // The bar the part starts in: the block's bar moved on by whole bars.
                if ((context.state & ProcessContext::kBarPositionValid) != 0 && (context.state & ProcessContext::kTimeSigValid) != 0
                    && context.timeSigNumerator > 0 && context.timeSigDenominator > 0)
                {
                    const auto barQuarters = 4.0 * context.timeSigNumerator / context.timeSigDenominator;
                    const auto bars = std::floor ((context.projectTimeMusic - context.barPositionMusic) / barQuarters);

                    if (bars > 0.0)
                        context.barPositionMusic += bars * barQuarters;
                }
            }

            // MIDI clock: 24 a quarter note.
            if (tempoValid && (context.state & ProcessContext::kClockValid) != 0)
            {
                const auto samplesPerClock = context.sampleRate * 60.0 / (context.tempo * 24.0);
                auto toNext = std::fmod ((double) context.samplesToNextClock - offset, samplesPerClock);

                if (toNext < 0.0)
                    toNext += samplesPerClock;

                context.samplesToNextClock = (int32) std::lround (toNext);
            }

            return context;
        }

        //==========================================================================================
        class SampleAccurateComponent final : public IComponent,
                                              public IAudioProcessor,
                                              public IUnitInfo,
                                              public IConnectionPoint,
                                              public IProcessContextRequirements
        {
        public:
            explicit SampleAccurateComponent (IComponent* frameworkComponent)
                : component (frameworkComponent)
            {
                component->queryInterface (IAudioProcessor_iid, reinterpret_cast<void**> (&processor));
                component->queryInterface (IUnitInfo_iid, reinterpret_cast<void**> (&unitInfo));
                component->queryInterface (IConnectionPoint_iid, reinterpret_cast<void**> (&connectionPoint));
                component->queryInterface (IProcessContextRequirements_iid, reinterpret_cast<void**> (&contextRequirements));
            }

            //======================================================================================
            tresult PLUGIN_API queryInterface (const TUID queried, void** result) override
            {
                if (result == nullptr)
                    return kInvalidArgument;

                *result = nullptr;

                if (sameIid (queried, IComponent_iid) || sameIid (queried, IPluginBase_iid) || sameIid (queried, FUnknown_iid))
                    *result = static_cast<IComponent*> (this);
                else if (sameIid (queried, IAudioProcessor_iid) && processor != nullptr)
                    *result = static_cast<IAudioProcessor*> (this);
                else if (sameIid (queried, IUnitInfo_iid) && unitInfo != nullptr)
                    *result = static_cast<IUnitInfo*> (this);
                else if (sameIid (queried, IConnectionPoint_iid) && connectionPoint != nullptr)
                    *result = static_cast<IConnectionPoint*> (this);
                else if (sameIid (queried, IProcessContextRequirements_iid) && contextRequirements != nullptr)
                    *result = static_cast<IProcessContextRequirements*> (this);
                else if (sameIid (queried, frameworkProcessorIid))
                    return component->queryInterface (queried, result);

                // Any other interface would hand the host the framework's object itself.
                if (*result == nullptr)
                    return kNoInterface;

                addRef();
                return kResultOk;
            }

            uint32 PLUGIN_API addRef() override { return references.add(); }
            uint32 PLUGIN_API release() override { return references.release (this); }

            //======================================================================================
            tresult PLUGIN_API initialize (FUnknown* context) override { return component->initialize (context); }
            tresult PLUGIN_API terminate() override { return component->terminate(); }

            tresult PLUGIN_API getControllerClassId (TUID classId) override { return component->getControllerClassId (classId); }
            tresult PLUGIN_API setIoMode (IoMode mode) override { return component->setIoMode (mode); }
            int32 PLUGIN_API getBusCount (MediaType type, BusDirection dir) override { return component->getBusCount (type, dir); }

            tresult PLUGIN_API getBusInfo (MediaType type, BusDirection dir, int32 index, BusInfo& bus) override
            {
                return component->getBusInfo (type, dir, index, bus);
            }

            tresult PLUGIN_API getRoutingInfo (RoutingInfo& inInfo, RoutingInfo& outInfo) override
            {
                return component->getRoutingInfo (inInfo, outInfo);
            }

            tresult PLUGIN_API activateBus (MediaType type, BusDirection dir, int32 index, TBool state) override
            {
                return component->activateBus (type, dir, index, state);
            }

            tresult PLUGIN_API setActive (TBool state) override { return component->setActive (state); }

            tresult PLUGIN_API setState (IBStream* state) override
            {
                if (state == nullptr)
                    return component->setState (state);

                // A state refused leaves the plug-in as it was, as the framework's own refusal does.
                std::vector<char> bytes;

                if (! readWholeStream (*state, bytes) || ! frameworkTrailerFits (bytes))
                    return kResultFalse;

                StateStream stored { bytes };
                return component->setState (&stored);
            }

            tresult PLUGIN_API getState (IBStream* state) override { return component->getState (state); }

            //======================================================================================
            tresult PLUGIN_API setBusArrangements (SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs, int32 numOuts) override
            {
                return processor->setBusArrangements (inputs, numIns, outputs, numOuts);
            }

            tresult PLUGIN_API getBusArrangement (BusDirection dir, int32 index, SpeakerArrangement& arrangement) override
            {
                return processor->getBusArrangement (dir, index, arrangement);
            }

            tresult PLUGIN_API canProcessSampleSize (int32 symbolicSampleSize) override
            {
                return processor->canProcessSampleSize (symbolicSampleSize);
            }

            uint32 PLUGIN_API getLatencySamples() override { return processor->getLatencySamples(); }

            tresult PLUGIN_API setupProcessing (ProcessSetup& setup) override
            {
                const auto status = processor->setupProcessing (setup);

                // Never while processing: the host calls this before it starts. Room for a part at
                // every sample of the longest block, made here so that process allocates nothing.
                if (status == kResultOk)
                {
                    sampleBytes = setup.symbolicSampleSize == kSample64 ? sizeof (Sample64) : sizeof (Sample32);
                    partStarts.assign ((size_t) std::max (setup.maxSamplesPerBlock, (int32) 1), 0);
                }

                return status;
            }

            tresult PLUGIN_API setProcessing (TBool state) override { return processor->setProcessing (state); }

            tresult PLUGIN_API process (ProcessData& data) override
            {
                if (data.inputParameterChanges == nullptr || ! findParts (*data.inputParameterChanges, data.numSamples)
                    || ! fits (data))
                    return processor->process (data);

                return processInParts (data);
            }

            uint32 PLUGIN_API getTailSamples() override { return processor->getTailSamples(); }

            //======================================================================================
            int32 PLUGIN_API getUnitCount() override { return unitInfo->getUnitCount(); }
            tresult PLUGIN_API getUnitInfo (int32 unitIndex, UnitInfo& info) override { return unitInfo->getUnitInfo (unitIndex, info); }
            int32 PLUGIN_API getProgramListCount() override { return unitInfo->getProgramListCount(); }

            tresult PLUGIN_API getProgramListInfo (int32 listIndex, ProgramListInfo& info) override
            {
                return unitInfo->getProgramListInfo (listIndex, info);
            }

            tresult PLUGIN_API getProgramName (ProgramListID listId, int32 programIndex, String128 name) override
            {
                return unitInfo->getProgramName (listId, programIndex, name);
            }

            tresult PLUGIN_API getProgramInfo (ProgramListID listId, int32 programIndex, Vst::CString attributeId, String128 attributeValue) override
            {
                return unitInfo->getProgramInfo (listId, programIndex, attributeId, attributeValue);
            }

            tresult PLUGIN_API hasProgramPitchNames (ProgramListID listId, int32 programIndex) override
            {
                return unitInfo->hasProgramPitchNames (listId, programIndex);
            }

            tresult PLUGIN_API getProgramPitchName (ProgramListID listId, int32 programIndex, int16 midiPitch, String128 name) override
            {
                return unitInfo->getProgramPitchName (listId, programIndex, midiPitch, name);
            }

            UnitID PLUGIN_API getSelectedUnit() override { return unitInfo->getSelectedUnit(); }
            tresult PLUGIN_API selectUnit (UnitID unitId) override { return unitInfo->selectUnit (unitId); }

            tresult PLUGIN_API getUnitByBus (MediaType type, BusDirection dir, int32 busIndex, int32 channel, UnitID& unitId) override
            {
                return unitInfo->getUnitByBus (type, dir, busIndex, channel, unitId);
            }

            tresult PLUGIN_API setUnitProgramData (int32 listOrUnitId, int32 programIndex, IBStream* data) override
            {
                return unitInfo->setUnitProgramData (listOrUnitId, programIndex, data);
            }

            //======================================================================================
            tresult PLUGIN_API connect (IConnectionPoint* other) override { return connectionPoint->connect (other); }
            tresult PLUGIN_API disconnect (IConnectionPoint* other) override { return connectionPoint->disconnect (other); }
            tresult PLUGIN_API notify (IMessage* message) override { return connectionPoint->notify (message); }

            uint32 PLUGIN_API getProcessContextRequirements() override { return contextRequirements->getProcessContextRequirements(); }

        private:
            friend class Vst3Module::References;  // deletes it with its last reference

            ~SampleAccurateComponent()
            {
                for (auto* frameworkInterface : { static_cast<FUnknown*> (contextRequirements), static_cast<FUnknown*> (connectionPoint),
                                                  static_cast<FUnknown*> (unitInfo), static_cast<FUnknown*> (processor) })
                    if (frameworkInterface != nullptr)
                        frameworkInterface->release();

                component->release();
            }

            /** Where the block's parts start: at 0 and at every other offset a point of any queue
                has (clamped into the block). False when every point lies at the block's start, so
                the framework takes the block whole, as it would without this proxy.
            */
            bool findParts (IParameterChanges& changes, int32 numSamples)
            {
                const auto numQueues = changes.getParameterCount();

                if (numQueues <= 0 || numSamples <= 1 || numSamples > (int32) partStarts.size() || numQueues > maxQueues)
                    return false;

                numParts = 1;
                partStarts[0] = 0;

                for (int32 q = 0; q < numQueues; ++q)
                {
                    auto* queue = changes.getParameterData (q);
                    const auto numPoints = queue != nullptr ? queue->getPointCount() : 0;

                    // A queue's points come in order: when its last lies at the start, all do.
                    if (numPoints <= 0 || offsetOfPoint (*queue, numPoints - 1, numSamples) == 0)
                        continue;

                    for (int32 p = 0; p < numPoints; ++p)
                    {
                        const auto offset = offsetOfPoint (*queue, p, numSamples);

                        if (offset > 0 && numParts < (int32) partStarts.size())
                            partStarts[(size_t) numParts++] = offset;
                    }
                }

                if (numParts == 1)
                    return false;

                std::sort (partStarts.begin(), partStarts.begin() + numParts);
                numParts = (int32) (std::unique (partStarts.begin(), partStarts.begin() + numParts) - partStarts.begin());
                return true;
            }

            /** A point's offset inside the block; one past its end (or a point that cannot be read)
                counts as its last sample, one before it as its first.
            */
            static int32 offsetOfPoint (IParamValueQueue& queue, int32 index, int32 numSamples)
            {
                int32 offset = 0;
                ParamValue value = 0.0;

                if (queue.getPoint (index, offset, value) != kResultTrue)
                    return 0;

                return std::min (std::max (offset, (int32) 0), numSamples - 1);
            }

            /** Whether the block's buses fit the part's fixed room. */
            static bool fits (const ProcessData& data)
            {
                const auto channelsFit = [] (const AudioBusBuffers* buses, int32 numBuses) {
                    if (numBuses < 0 || numBuses > maxBuses || (numBuses > 0 && buses == nullptr))
                        return false;

                    int32 channels = 0;

                    for (int32 b = 0; b < numBuses; ++b)
                        channels += std::max (buses[b].numChannels, (int32) 0);

                    return channels <= maxChannels;
                };

                return channelsFit (data.inputs, data.numInputs) && channelsFit (data.outputs, data.numOutputs);
            }

            /** The host's buses advanced to a part's first sample. */
            void advanceBuses (const AudioBusBuffers* buses, int32 numBuses, int32 offset, AudioBusBuffers* partBuses, void** channelRoom) const
            {
                for (int32 b = 0; b < numBuses; ++b)
                {
                    partBuses[b] = buses[b];

                    auto** hostChannels = reinterpret_cast<void**> (buses[b].channelBuffers32);

                    if (hostChannels == nullptr)
                        continue;

                    for (int32 ch = 0; ch < buses[b].numChannels; ++ch)
                        channelRoom[ch] = hostChannels[ch] != nullptr ? static_cast<char*> (hostChannels[ch]) + (size_t) offset * sampleBytes : nullptr;

                    partBuses[b].channelBuffers32 = reinterpret_cast<Sample32**> (channelRoom);
                    channelRoom += buses[b].numChannels;
                }
            }

            tresult processInParts (ProcessData& data)
            {
                auto& changes = *data.inputParameterChanges;
                const auto numQueues = changes.getParameterCount();

                // Each queue's next point to hand out; the points of a queue come in order.
                IParamValueQueue* queues[maxQueues];
                int32 nextPoint[maxQueues];
                int32 numPoints[maxQueues];

                for (int32 q = 0; q < numQueues; ++q)
                {
                    queues[q] = changes.getParameterData (q);
                    nextPoint[q] = 0;
                    numPoints[q] = queues[q] != nullptr ? queues[q]->getPointCount() : 0;
                }

                AudioBusBuffers inputs[maxBuses], outputs[maxBuses];
                void* inputChannels[maxChannels];
                void* outputChannels[maxChannels];

                for (int32 part = 0; part < numParts; ++part)
                {
                    const auto start = partStarts[(size_t) part];
                    const auto end = part + 1 < numParts ? partStarts[(size_t) part + 1] : data.numSamples;

                    // Each parameter with points up to the part's end takes its last one there, at
                    // the part's first sample (all of them lie on a part's start).
                    partChanges.count = 0;

                    for (int32 q = 0; q < numQueues; ++q)
                    {
                        auto found = false;
                        ParamValue value = 0.0;

                        for (; nextPoint[q] < numPoints[q]; ++nextPoint[q])
                        {
                            int32 offset = 0;
                            ParamValue pointValue = 0.0;

                            if (queues[q]->getPoint (nextPoint[q], offset, pointValue) != kResultTrue)
                                continue;

                            if (std::min (std::max (offset, (int32) 0), data.numSamples - 1) >= end)
                                break;

                            value = pointValue;
                            found = true;
                        }

                        if (found)
                        {
                            auto& partQueue = partChanges.queues[partChanges.count++];
                            partQueue.id = queues[q]->getParameterId();
                            partQueue.value = value;
                        }
                    }

                    auto partData = data;
                    partData.numSamples = end - start;
                    partData.inputParameterChanges = &partChanges;

                    advanceBuses (data.inputs, data.numInputs, start, inputs, inputChannels);
                    advanceBuses (data.outputs, data.numOutputs, start, outputs, outputChannels);
                    partData.inputs = data.numInputs > 0 ? inputs : nullptr;
                    partData.outputs = data.numOutputs > 0 ? outputs : nullptr;

                    if (data.processContext != nullptr)
                    {
                        partContext = contextAt (*data.processContext, start);
                        partData.processContext = &partContext;
                    }

                    // The plug-in has no event bus; what a host hands it anyway goes with the first
                    // part. The framework reports the parameters the plug-in changed itself (from
                    // its editor) at offset 0 of the queues it is given: given the host's with the
                    // last part, it reports all of the block's, at the block's start, as unsplit.
                    if (part > 0)
                    {
                        partData.inputEvents = nullptr;
                        partData.outputEvents = nullptr;
                    }

                    if (part + 1 < numParts)
                        partData.outputParameterChanges = nullptr;

                    const auto status = processor->process (partData);

                    if (status != kResultOk)
                        return status;
                }

                return kResultOk;
            }

            References references;

            IComponent* component;
            IAudioProcessor* processor = nullptr;
            IUnitInfo* unitInfo = nullptr;
            IConnectionPoint* connectionPoint = nullptr;
            IProcessContextRequirements* contextRequirements = nullptr;

            // Audio-thread working room, made before processing starts.
            std::vector<int32> partStarts;
            int32 numParts = 0;
            size_t sampleBytes = sizeof (Sample32);
            PartChanges partChanges;
            ProcessContext partContext {};
        };
    }

    IComponent* wrapComponent (IComponent* frameworkComponent)
    {
        return new SampleAccurateComponent (frameworkComponent);
    }
}
