// tarsel-bare-host: a host with nothing in it but the plug-in's own processing call, to measure what
// a plug-in costs per frame as a host meets it, at any block length, with or without automation.
// An LV2 plug-in of any maker runs through lilv, a VST3 module through the raw VST3 interfaces;
// both on the generated stereo 48 kHz program signal held in memory. Under callgrind, collecting
// only the function runPlugin gives the plug-in's instructions per frame.
#include <demo/DemoSignal.h>
#include <rawvst3/RawVst3.h>

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/port-props/port-props.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
    // Measures the processor time a plug-in takes per frame by feeding it a generated signal block
    // by block. main reads the arguments, fills a Signal and builds an Lv2Plugin or a Vst3Plugin
    // behind the Plugin interface, so one timing loop serves both formats. The buffers in Plugin
    // are the shared state: main writes inputs and reads outputs, and the subclasses hand them to
    // the plug-in. ready must be asked before automate or process, because the constructors report
    // failure only through it.
    constexpr const char* usage =
        "usage: tarsel-bare-host (--lv2 URI | --vst3 BUNDLE) [--block N] [--seconds S] [--automate] [--repeat N]\n"
        "\n"
        "Runs the plug-in over S seconds (default 10) of the generated stereo 48 kHz program signal,\n"
        "in blocks of N frames (default 512), every control at its default or, with --automate, every\n"
        "continuous control moved to a new value before every block; prints the best of the repeats\n"
        "(default 3) in processor time per frame, the plug-in's processing call only.\n";

    constexpr double sampleRateHz = 48000.0;

    /** The signal in the shape DemoSignal fills: one array a channel. */
    struct Signal
    {
        Signal (int numChannels, int numFrames) : samples ((size_t) numChannels, std::vector<float> ((size_t) numFrames))
        {
            // The pointers lead into the inner vectors' own storage, so they are gathered once
            // samples has its full size. Resizing a channel later would leave them dangling, and a
            // copied Signal would still point into the one it was copied from.
            for (auto& channel : samples)
                pointers.push_back (channel.data());
        }

        float* const* getArrayOfWritePointers() { return pointers.data(); }
        int getNumChannels() const { return (int) samples.size(); }
        int getNumSamples() const { return (int) samples[0].size(); }

        std::vector<std::vector<float>> samples;
        std::vector<float*> pointers;
    };

    /** A control's new value for a block: a triangle over 16 blocks through the middle half of
        its range (in ratio, where the control is logarithmic), the same for every plug-in.
    */
    float automatedValue (float minimum, float maximum, bool logarithmic, int blockIndex)
    {
        // The cycle repeats after 30 blocks: the phase climbs from 0 at step 0 to 1 at step 15 and
        // falls back, so two successive blocks never share a phase. Block 20, for example, gives
        // phase 10 / 15 = 0.667 and position 0.583.
        const auto step = blockIndex % 30;
        const auto phase = (float) (step < 15 ? step : 30 - step) / 15.0f;
        const auto position = 0.25f + 0.5f * phase;

        // Equal steps of position multiply the value by equal factors: a range of 1 to 16 gives 2
        // at position 0.25 and 8 at 0.75, where the linear formula gives 4.75 and 12.25. A minimum
        // of zero or less allows no such ratio, so that control takes the linear formula.
        if (logarithmic && minimum > 0.0f)
            return minimum * std::pow (maximum / minimum, position);

        return minimum + (maximum - minimum) * position;
    }

    /** What the measured call does, whatever the format. */
    class Plugin
    {
    public:
        virtual ~Plugin() = default;
        virtual bool ready() const = 0;
        /** Moves the automated controls for a block; outside the measured call. */
        virtual void automate (int blockIndex) = 0;
        /** The plug-in's processing of one block: the measured call. */
        virtual void process (int numFrames, long long position) = 0;

        // The length is also the largest --block that main accepts, and that of spare in
        // Lv2Plugin. All of them must change together, or a long block would run past the end of a
        // buffer.
        float inputs[2][16384] {};
        float outputs[2][16384] {};
    };

    //==============================================================================================
    class Lv2Plugin final : public Plugin
    {
    public:
        Lv2Plugin (const std::string& uri, int blockSize)
        {
            world = lilv_world_new();
            lilv_world_load_all (world);

            auto* uriNode = lilv_new_uri (world, uri.c_str());
            plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uriNode);
            lilv_node_free (uriNode);

            // Returning here leaves instance null, so ready gives false and the destructor has
            // only the world to free.
            if (plugin == nullptr)
            {
                std::cerr << "no LV2 plug-in " << uri << "\n";
                return;
            }

            // The plug-in calls back through plain C function pointers, so the lambdas capture
            // nothing and receive this object as their handle. That handle, and the pointers to
            // members in the options and features below, tie the object to its address: it must
            // not be copied or moved once constructed.
            map = { this, [] (LV2_URID_Map_Handle h, const char* u) { return static_cast<Lv2Plugin*> (h)->idOf (u); } };
            unmap = { this, [] (LV2_URID_Unmap_Handle h, LV2_URID id) { return static_cast<Lv2Plugin*> (h)->uriOf (id); } };

            maxBlock = blockSize;
            const auto atomInt = idOf (LV2_ATOM__Int);
            // The options carry pointers to maxBlock and minBlock rather than values, which is why
            // both are members that live as long as the instance. The minimum is 1 because the
            // last block of the signal may be shorter than the rest.
            options[0] = { LV2_OPTIONS_INSTANCE, 0, idOf (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), atomInt, &maxBlock };
            options[1] = { LV2_OPTIONS_INSTANCE, 0, idOf (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), atomInt, &minBlock };
            options[2] = { LV2_OPTIONS_INSTANCE, 0, idOf (LV2_BUF_SIZE__nominalBlockLength), sizeof (int32_t), atomInt, &maxBlock };
            // The zeroed entry ends the list, as the null does in featureList: neither is passed
            // with a count.
            options[3] = { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr };

            features[0] = { LV2_URID__map, &map };
            features[1] = { LV2_URID__unmap, &unmap };
            features[2] = { LV2_OPTIONS__options, options };
            features[3] = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
            const LV2_Feature* featureList[] = { &features[0], &features[1], &features[2], &features[3], nullptr };

            instance = lilv_plugin_instantiate (plugin, sampleRateHz, featureList);

            if (instance == nullptr)
            {
                std::cerr << "could not instantiate " << uri << "\n";
                return;
            }

            // run reads and writes through the connected addresses, so every port gets its buffer
            // before the first block.
            connectPorts();
            lilv_instance_activate (instance);
        }

        ~Lv2Plugin() override
        {
            if (instance != nullptr)
            {
                // Undoes the constructor in reverse: deactivate, free the instance, and only then
                // the world, which owns the plug-in description the instance was made from.
                lilv_instance_deactivate (instance);
                lilv_instance_free (instance);
            }

            lilv_world_free (world);
        }

        bool ready() const override { return instance != nullptr; }

        void automate (int blockIndex) override
        {
            // Storing the value is enough: the control port is connected to this very element, and
            // the plug-in reads it in its next run.
            for (auto& control : automated)
                controls[control.port] = automatedValue (control.minimum, control.maximum, control.logarithmic, blockIndex);
        }

        // The position goes unused because an LV2 run takes only a frame count. numFrames must
        // stay within the maxBlock announced at instantiation.
        void process (int numFrames, long long) override
        {
            // An atom output is a sequence with room in it again before every run.
            for (auto& port : atomOutputs)
                port.atom.size = sizeof (port.room);

            lilv_instance_run (instance, (uint32_t) numFrames);
        }

    private:
        struct AutomatedControl
        {
            uint32_t port;
            float minimum, maximum;
            bool logarithmic;
        };

        // A port receives the address of the whole struct and sees an atom header with its body
        // directly behind it. As room is made of char, no padding can come between them; the
        // atom's size counts the body without the header.
        struct AtomBuffer
        {
            LV2_Atom atom {};
            char room[8192] {};
        };

        LV2_URID idOf (const char* uri)
        {
            // IDs count up from 1, since 0 means no ID in LV2. The count is read before the
            // insertion, so the first URI gets 1 and lands in uris[0], where uriOf finds it as id
            // - 1. For a known URI emplace inserts nothing and its existing ID is returned.
            auto [it, added] = ids.emplace (uri, (LV2_URID) ids.size() + 1);
            if (added)
                uris.push_back (it->first);
            return it->second;
        }

        const char* uriOf (LV2_URID id) const { return id >= 1 && id <= uris.size() ? uris[id - 1].c_str() : nullptr; }

        void connectPorts()
        {
            auto* inputClass = lilv_new_uri (world, LV2_CORE__InputPort);
            auto* audioClass = lilv_new_uri (world, LV2_CORE__AudioPort);
            auto* controlClass = lilv_new_uri (world, LV2_CORE__ControlPort);
            auto* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);
            auto* toggled = lilv_new_uri (world, LV2_CORE__toggled);
            auto* integer = lilv_new_uri (world, LV2_CORE__integer);
            auto* enumeration = lilv_new_uri (world, LV2_CORE__enumeration);
            auto* logarithmic = lilv_new_uri (world, LV2_PORT_PROPS__logarithmic);
            auto* enabled = lilv_new_uri (world, LV2_CORE__enabled);
            auto* designation = lilv_new_uri (world, LV2_CORE__designation);

            const auto numPorts = lilv_plugin_get_num_ports (plugin);
            // The instance keeps raw addresses into these vectors, so none may reallocate once a
            // port is connected. controls has an element for every port from the start, and each
            // atom vector reserves enough for the case that all ports are atom ports.
            controls.assign (numPorts, 0.0f);
            atomOutputs.reserve (numPorts);
            atomInputs.reserve (numPorts);
            spare.assign ((size_t) 16384, 0.0f);
            int audioIns = 0, audioOuts = 0;

            const auto sequence = idOf (LV2_ATOM__Sequence);

            for (uint32_t i = 0; i < numPorts; ++i)
            {
                const auto* port = lilv_plugin_get_port_by_index (plugin, i);
                const auto isInput = lilv_port_is_a (plugin, port, inputClass);

                if (lilv_port_is_a (plugin, port, audioClass))
                {
                    // The first two audio ports in each direction take the stereo buffers in port
                    // order; a further one gets spare, which main never sees. With a single
                    // output, outputs[1] stays at zero and still counts in the printed RMS, which
                    // is then 3 dB below that of the one channel.
                    auto* data = isInput ? (audioIns < 2 ? inputs[audioIns++] : spare.data()) : (audioOuts < 2 ? outputs[audioOuts++] : spare.data());
                    lilv_instance_connect_port (instance, i, data);
                }
                else if (lilv_port_is_a (plugin, port, controlClass))
                {
                    LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
                    lilv_port_get_range (plugin, port, &def, &min, &max);
                    // The default comes first, then the minimum, then zero, because a port need
                    // not declare either and its node then stays null.
                    controls[i] = def != nullptr ? lilv_node_as_float (def) : (min != nullptr ? lilv_node_as_float (min) : 0.0f);

                    auto* designated = lilv_port_get (plugin, port, designation);
                    // This designation marks the control that switches the plug-in on and off.
                    // Moving it would time a plug-in that is bypassed part of the time, so it is
                    // kept out of the automation.
                    const auto isEnable = designated != nullptr && lilv_node_equals (designated, enabled);
                    lilv_node_free (designated);

                    // automatedValue needs both ends of the range, so an input lacking one keeps
                    // its starting value. So do switches, whole-number and enumerated controls,
                    // where values in between have no meaning.
                    if (isInput && min != nullptr && max != nullptr && ! isEnable && ! lilv_port_has_property (plugin, port, toggled)
                        && ! lilv_port_has_property (plugin, port, integer) && ! lilv_port_has_property (plugin, port, enumeration))
                        automated.push_back ({ i, lilv_node_as_float (min), lilv_node_as_float (max), lilv_port_has_property (plugin, port, logarithmic) });

                    lilv_node_free (def);
                    lilv_node_free (min);
                    lilv_node_free (max);
                    lilv_instance_connect_port (instance, i, &controls[i]);
                }
                else if (lilv_port_is_a (plugin, port, atomClass))
                {
                    auto& buffer = isInput ? atomInputs.emplace_back() : atomOutputs.emplace_back();
                    buffer.atom.type = sequence;
                    // For an input the size covers just the sequence body's own fields, which the
                    // zeros in room supply: a valid sequence without events. For an output it
                    // states the capacity instead.
                    buffer.atom.size = isInput ? (uint32_t) sizeof (LV2_Atom_Sequence_Body) : (uint32_t) sizeof (buffer.room);
                    lilv_instance_connect_port (instance, i, &buffer);
                }
                else
                {
                    // A port of another kind, such as control voltage, still gets a valid address
                    // with room for one float a frame, as a plug-in may access it without
                    // checking.
                    lilv_instance_connect_port (instance, i, spare.data());
                }
            }

            for (auto* node : { inputClass, audioClass, controlClass, atomClass, toggled, integer, enumeration, logarithmic, enabled, designation })
                lilv_node_free (node);
        }

        LilvWorld* world = nullptr;
        const LilvPlugin* plugin = nullptr;
        LilvInstance* instance = nullptr;

        std::map<std::string, LV2_URID> ids;
        std::vector<std::string> uris;
        LV2_URID_Map map {};
        LV2_URID_Unmap unmap {};
        int32_t maxBlock = 0, minBlock = 1;
        LV2_Options_Option options[4] {};
        LV2_Feature features[4] {};

        std::vector<float> controls, spare;
        std::vector<AutomatedControl> automated;
        std::vector<AtomBuffer> atomInputs, atomOutputs;
    };

    //==============================================================================================
    class Vst3Plugin final : public Plugin
    {
    public:
        Vst3Plugin (const std::string& bundle, int blockSize)
            : instance (bundle, sampleRateHz, blockSize)
        {
            if (! instance.ready)
            {
                std::cerr << "could not start the VST3 module in " << bundle << "\n";
                return;
            }

            // Every continuous parameter, as for LV2: neither a switch nor a stepped one.
            for (int32_t i = 0; i < instance.controller->getParameterCount(); ++i)
            {
                Steinberg::Vst::ParameterInfo info {};
                instance.controller->getParameterInfo (i, info);

                // A step count of 0 means continuous, so this one test drops both switches and
                // stepped parameters. Bypass is excluded by its flag, whatever step count it
                // reports.
                if (info.stepCount == 0 && (info.flags & Steinberg::Vst::ParameterInfo::kCanAutomate) != 0
                    && (info.flags & Steinberg::Vst::ParameterInfo::kIsBypass) == 0)
                    automated.push_back (info.id);
            }
        }

        bool ready() const override { return instance.ready; }

        void automate (int blockIndex) override
        {
            // One point a parameter at the block's start, as a host that automates every block
            // sends it; the queues are filled outside the measured call.
            changes.clear();

            // VST3 parameter values are normalized to the range 0 to 1, so every parameter gets
            // the same value, between 0.25 and 0.75, with no logarithmic case.
            for (const auto id : automated)
                changes.add (id, 0, automatedValue (0.0f, 1.0f, false, blockIndex));

            pending = &changes;
        }

        void process (int numFrames, long long position) override
        {
            float* in[] = { inputs[0], inputs[1] };
            float* out[] = { outputs[0], outputs[1] };
            instance.process (in, out, numFrames, position, pending);
            // The points belong to one block: unless automate is called again, the next block
            // passes null rather than the old points.
            pending = nullptr;
        }

    private:
        rawvst3::Instance instance;
        std::vector<Steinberg::Vst::ParamID> automated;
        rawvst3::Changes changes;
        Steinberg::Vst::IParameterChanges* pending = nullptr;
    };
}

/** The measured call: callgrind counts this function alone. */
extern "C" __attribute__ ((noinline)) void runPlugin (Plugin& plugin, int numFrames, long long position)
{
    // C linkage keeps the symbol's name unmangled, so that callgrind can be given it as runPlugin,
    // and noinline keeps the call from dissolving into main's loop, where it could not be counted
    // by itself.
    plugin.process (numFrames, position);
}

int main (int argc, char* argv[])
{
    std::string lv2Uri, vst3Bundle;
    int blockSize = 512, repeats = 3;
    double seconds = 10.0;
    bool automated = false;

    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        // Moves i on to the option's value. At the end of the line it gives an empty string, which
        // atoi and atof turn into 0, so a missing number fails the range check below.
        const auto next = [&] { return i + 1 < argc ? std::string (argv[++i]) : std::string(); };

        if (arg == "--lv2")
            lv2Uri = next();
        else if (arg == "--vst3")
            vst3Bundle = next();
        else if (arg == "--block")
            blockSize = std::atoi (next().c_str());
        else if (arg == "--seconds")
            seconds = std::atof (next().c_str());
        else if (arg == "--repeat")
            repeats = std::atoi (next().c_str());
        else if (arg == "--automate")
            automated = true;
        else
        {
            std::cerr << usage;
            return 2;
        }
    }

    // The two are equally empty when neither or both formats were named. Writing ! (seconds > 0.0)
    // also rejects a value that is not a number, which seconds <= 0.0 would let through.
    if (lv2Uri.empty() == vst3Bundle.empty() || blockSize < 1 || blockSize > 16384 || repeats < 1 || ! (seconds > 0.0))
    {
        std::cerr << usage;
        return 2;
    }

    Signal signal (2, DemoSignal::lengthInFrames (sampleRateHz, seconds));
    DemoSignal::fill (sampleRateHz, signal.getArrayOfWritePointers(), 2, signal.getNumSamples());

    std::unique_ptr<Plugin> plugin;
    if (! lv2Uri.empty())
        plugin = std::make_unique<Lv2Plugin> (lv2Uri, blockSize);
    else
        plugin = std::make_unique<Vst3Plugin> (vst3Bundle, blockSize);

    if (! plugin->ready())
        return 1;

    const auto numFrames = signal.getNumSamples();
    double outputEnergy = 0.0;

    // One pass in blocks, as a host's cycles; the same pass without the plug-in is the host's own
    // share (copying, automating, reading the output), taken off.
    const auto pass = [&] (bool withPlugin) {
        int blockIndex = 0;
        outputEnergy = 0.0;
        timespec before {}, after {};
        // This clock counts the processor time of the whole process: waiting adds nothing, but
        // work on a plug-in's own threads does.
        clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &before);

        for (int start = 0; start < numFrames; start += blockSize, ++blockIndex)
        {
            // The last block takes what is left: 480000 frames in blocks of 512 make 937 full
            // blocks and one of 256.
            const auto n = std::min (blockSize, numFrames - start);

            for (int ch = 0; ch < 2; ++ch)
                std::memcpy (plugin->inputs[ch], signal.samples[(size_t) ch].data() + start, sizeof (float) * (size_t) n);

            if (automated && withPlugin)
                plugin->automate (blockIndex);

            if (withPlugin)
                runPlugin (*plugin, n, start);

            for (int i = 0; i < n; ++i)
                outputEnergy += (double) plugin->outputs[0][i] * plugin->outputs[0][i] + (double) plugin->outputs[1][i] * plugin->outputs[1][i];
        }

        clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &after);
        // The nanosecond difference may be negative and the sum is still right: from 1.9 s to 2.1
        // s it is 1 - 0.8 = 0.2 s.
        return (double) (after.tv_sec - before.tv_sec) + 1.0e-9 * (double) (after.tv_nsec - before.tv_nsec);
    };

    auto bestHost = 1.0e30, best = 1.0e30;

    for (int r = 0; r < repeats; ++r)
    {
        // The pass with the plug-in has to come second: each pass resets outputEnergy, and the RMS
        // printed below is taken from the last one. The plug-in is not reset in between, so it
        // carries its state into the next repeat.
        bestHost = std::min (bestHost, pass (false));
        best = std::min (best, pass (true));
    }

    std::cout << "frames: " << numFrames << " in blocks of " << blockSize << (automated ? ", automated" : ", static") << "\n";
    // The energy covers both channels, hence the division by twice the frames: a constant 0.5 in
    // both gives 0.25, or -6.0 dB. The tiny addend makes silence print as -300 rather than minus
    // infinity.
    std::cout << "output RMS: " << 10.0 * std::log10 (outputEnergy / (2.0 * numFrames) + 1e-30) << " dBFS\n";
    // With a best of 0.058 s, a host share of 0.010 s and 480000 frames this prints 100 ns. For a
    // very cheap plug-in, timing noise can make the difference negative, which is shown as 0.
    std::cout << "processing: " << 1.0e9 * std::max (0.0, best - bestHost) / numFrames << " ns per frame (processor time, best of "
              << repeats << ", the host's own share taken off)\n";
    return 0;
}
