// Loading a VST3 or LV2 bundle through JUCE's own plug-in hosting, for the render tool and the
// host-level tests.
#include "PluginHost.h"

#include <processor/ParameterIds.h>

#if JUCE_PLUGINHOST_LV2
// The copy of lilv that JUCE compiles for its LV2 hosting: only to learn which plug-in a bundle
// holds and where the standard folders would find it, before JUCE's hosting loads it.
 #include <juce_lv2_config.h>
 #include <lilv/lilv/lilv.h>
#endif

namespace hostkit
{
    // Only builds the path and does not check that it exists. A bundle X.vst3 gives
    // X.vst3/Contents/x86_64-win/X.vst3 on Windows and X.vst3/Contents/x86_64-linux/X.so
    // elsewhere.
    juce::File moduleBinaryOf (const juce::File& bundle)
    {
#if JUCE_WINDOWS
        return bundle.getChildFile ("Contents/x86_64-win").getChildFile (bundle.getFileName());
#else
        return bundle.getChildFile ("Contents/x86_64-linux").getChildFile (bundle.getFileNameWithoutExtension() + ".so");
#endif
    }

    // Checks from the cheapest to the dearest: the path exists, it looks like a VST3, it lists at
    // least one plug-in, and that plug-in can be created. Each failure sets its own error, and a
    // success leaves error untouched.
    std::unique_ptr<juce::AudioPluginInstance> loadVst3 (const juce::File& bundle,
                                                         double sampleRateHz,
                                                         int blockSize,
                                                         juce::String& error)
    {
        juce::VST3PluginFormat format;

#if JUCE_WINDOWS
        // JUCE's Windows VST3 hosting opens the module file itself, not the bundle folder around it.
        const auto path = bundle.isDirectory() ? moduleBinaryOf (bundle).getFullPathName() : bundle.getFullPathName();
#else
        const auto path = bundle.getFullPathName();
#endif

        // A missing bundle is not a directory, so on Windows too the message names the path as it
        // was given and not a module inside it.
        if (! bundle.exists())
        {
            error = "no such plug-in: " + path;
            return {};
        }

        // The extension is tested on the bundle and the format's own test runs on the path that
        // will be opened, which on Windows may be the module inside the folder.
        if (! bundle.hasFileExtension ("vst3") || ! format.fileMightContainThisPluginType (path))
        {
            error = "not a VST3 bundle: " + path;
            return {};
        }

        // The array owns the descriptions, so it has to live until the instance has been created
        // from the first one.
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, path);

        if (types.isEmpty())
        {
            error = "no VST3 plug-in could be loaded from " + path;
            return {};
        }

        juce::String message;
        auto instance = format.createInstanceFromDescription (*types.getFirst(), sampleRateHz, blockSize, message);

        // The format's own message may be empty; the path then stands in, so the error still says
        // what failed.
        if (instance == nullptr)
            error = "could not create the plug-in: " + (message.isNotEmpty() ? message : path);

        return instance;
    }

#if JUCE_PLUGINHOST_LV2
    namespace
    {
        // Lets a unique_ptr free the world on every way out of a function. Plug-ins and
        // collections obtained from the world belong to it and die with it.
        struct LilvWorldDeleter final
        {
            void operator() (LilvWorld* world) const noexcept { lilv_world_free (world); }
        };

        using World = std::unique_ptr<LilvWorld, LilvWorldDeleter>;

        // For nodes the caller owns, such as those made by the lilv_new functions. A node refers
        // to its world, so a Node has to be declared after its World, to be destroyed before it.
        struct LilvNodeDeleter final
        {
            void operator() (LilvNode* node) const noexcept { lilv_node_free (node); }
        };

        using Node = std::unique_ptr<LilvNode, LilvNodeDeleter>;

        Node folderUri (LilvWorld* world, const juce::File& folder)
        {
            const auto path = juce::File::addTrailingSeparator (folder.getFullPathName());
            return Node (lilv_new_file_uri (world, nullptr, path.toRawUTF8()));
        }

        /** Reads every bundle in the folders of an LV2 search path. */
        void loadAllIn (LilvWorld* world, const juce::String& searchPath)
        {
            Node path (lilv_new_string (world, searchPath.toRawUTF8()));
            // The option must be set before the loading call, which would otherwise read the path
            // from the environment or lilv's defaults.
            lilv_world_set_option (world, LILV_OPTION_LV2_PATH, path.get());
            lilv_world_load_all (world);
        }

        // The result belongs to the world and is valid only while the world lives. It is null when
        // no loaded bundle describes the URI.
        const LilvPlugin* pluginOfUri (LilvWorld* world, const juce::String& uri)
        {
            Node pluginUri (lilv_new_uri (world, uri.toRawUTF8()));
            return lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), pluginUri.get());
        }

        /** True when two bundle folders hold the same files with the same bytes. */
        bool sameFiles (const juce::File& a, const juce::File& b)
        {
            // The order in which a folder lists its files is not fixed, so both lists are sorted
            // before being compared by position.
            const auto filesOf = [] (const juce::File& folder) {
                auto files = folder.findChildFiles (juce::File::findFiles, true, "*");
                files.sort();
                return files;
            };

            const auto inA = filesOf (a), inB = filesOf (b);

            // Different counts settle the matter without reading any file, and they also keep the
            // index below valid for both lists.
            if (inA.size() != inB.size())
                return false;

            // Both the path relative to the bundle and the bytes must agree, so a renamed file
            // counts as a difference even when its contents are the same.
            for (int i = 0; i < inA.size(); ++i)
                if (inA[i].getRelativePathFrom (a) != inB[i].getRelativePathFrom (b) || ! inA[i].hasIdenticalContentTo (inB[i]))
                    return false;

            return true;
        }

        /** The bundle folder the standard folders would load the plug-in from, or none. */
        juce::File installedBundleOf (const juce::String& uri, const juce::String& searchPath)
        {
            // A world of its own, filled only from the search path, shows what the standard
            // folders alone hold. It dies on return, so the result is a File and not a pointer
            // into it.
            World world (lilv_world_new());
            loadAllIn (world.get(), searchPath);
            const auto* plugin = pluginOfUri (world.get(), uri);

            if (plugin == nullptr)
                return {};

            // The parsed path is allocated by lilv and must be freed with lilv_free, after the
            // File has taken its copy. The File also drops the trailing slash, which lets loadLv2
            // compare it with the bundle it was given.
            auto* file = lilv_file_uri_parse (lilv_node_as_uri (lilv_plugin_get_bundle_uri (plugin)), nullptr);
            const juce::File bundle (juce::String::fromUTF8 (file));
            lilv_free (file);
            return bundle;
        }

        // The last step shared by loading from a bundle and by URI. The format must already know
        // the plug-in: it is passed by reference because the folders it has read are kept inside
        // it, and a fresh one would know only the standard folders.
        std::unique_ptr<juce::AudioPluginInstance> createLv2 (juce::LV2PluginFormat& format,
                                                              const juce::String& uri,
                                                              double sampleRateHz,
                                                              int blockSize,
                                                              juce::String& error)
        {
            juce::OwnedArray<juce::PluginDescription> types;
            // LV2 plug-ins are identified by URI, so the URI goes where the VST3 format takes a
            // file path.
            format.findAllTypesForFile (types, uri);

            if (types.isEmpty())
            {
                error = "no LV2 plug-in <" + uri + "> could be found";
                return {};
            }

            juce::String message;
            auto instance = format.createInstanceFromDescription (*types.getFirst(), sampleRateHz, blockSize, message);

            if (instance == nullptr)
                error = "could not create the plug-in <" + uri + ">" + (message.isNotEmpty() ? ": " + message : juce::String());

            return instance;
        }
    }

    // Works on the description alone and does not create the plug-in. An empty result is how
    // loadLv2 recognises a folder that is not an LV2 bundle.
    juce::String lv2PluginUriOf (const juce::File& bundle)
    {
        // Every LV2 bundle has its manifest at this name, so a folder without one is turned away
        // before lilv is started.
        if (! bundle.getChildFile ("manifest.ttl").existsAsFile())
            return {};

        World world (lilv_world_new());
        const auto bundleUri = folderUri (world.get(), bundle);
        // Only this bundle goes into the new world, so the list below cannot hold a plug-in from
        // the standard folders.
        lilv_world_load_bundle (world.get(), bundleUri.get());

        const auto* plugins = lilv_world_get_all_plugins (world.get());

        // Returns in its first round, so this is the first plug-in in lilv's order. With no
        // plug-ins the loop body does not run and the empty string below is returned.
        LILV_FOREACH (plugins, i, plugins)
            return juce::String::fromUTF8 (lilv_node_as_uri (lilv_plugin_get_uri (lilv_plugins_get (plugins, i))));

        return {};
    }

    // Reads the URI from the bundle, makes sure that loading by this URI will give the same
    // contents, and only then creates the plug-in. When the URI is not installed, the bundle's
    // parent folder is searched; neighbouring bundles may then be read too, but only this URI is
    // created.
    std::unique_ptr<juce::AudioPluginInstance> loadLv2 (const juce::File& bundle,
                                                        double sampleRateHz,
                                                        int blockSize,
                                                        juce::String& error)
    {
        const auto path = bundle.getFullPathName();

        if (! bundle.exists())
        {
            error = "no such plug-in: " + path;
            return {};
        }

        const auto uri = lv2PluginUriOf (bundle);

        if (uri.isEmpty())
        {
            error = "not an LV2 bundle: " + path;
            return {};
        }

        juce::LV2PluginFormat format;
        // The separator must be lilv's own for the platform, since lilv splits the joined string
        // again.
        const auto standardFolders = format.getDefaultLocationsToSearch().toStringWithSeparator (LILV_PATH_SEP);
        const auto installed = installedBundleOf (uri, standardFolders);

        // Three cases pass: the URI is not installed, the installed folder is this very bundle, or
        // it is a copy with identical files. In the last case the installed copy is what gets
        // loaded, which makes no difference to the contents. The file comparison comes last
        // because it reads both folders.
        if (installed != juce::File() && installed != bundle && ! sameFiles (installed, bundle))
        {
            error = "<" + uri + "> is also installed in " + installed.getFullPathName()
                  + ", which LV2 hosting would load instead of " + path;
            return {};
        }

        // The standard folders are already loaded: reading an installed bundle again would only
        // make lilv warn that it reloads the plug-in.
        if (installed == juce::File())
            format.searchPathsForPlugins (juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()), false);

        return createLv2 (format, uri, sampleRateHz, blockSize, error);
    }

    std::unique_ptr<juce::AudioPluginInstance> loadLv2Uri (const juce::String& uri,
                                                           double sampleRateHz,
                                                           int blockSize,
                                                           juce::String& error)
    {
        // Constructing the format is enough here, since it reads the standard folders by itself.
        // No clash check is needed, as the caller named no bundle.
        juce::LV2PluginFormat format;
        return createLv2 (format, uri, sampleRateHz, blockSize, error);
    }

    // Tries the release's revision first and the minor and micro numbers second. An unknown
    // plug-in or an incomplete description gives an empty string and no error.
    juce::String lv2VersionOf (const juce::String& uri, const juce::File& bundle)
    {
        World world (lilv_world_new());

        // A default File stands for "no bundle given". Reading just the one bundle keeps an
        // installed plug-in with the same URI from answering for it.
        if (bundle != juce::File())
        {
            lilv_world_load_bundle (world.get(), folderUri (world.get(), bundle).get());
        }
        else
        {
            loadAllIn (world.get(), juce::LV2PluginFormat().getDefaultLocationsToSearch().toStringWithSeparator (LILV_PATH_SEP));
        }

        const auto* plugin = pluginOfUri (world.get(), uri);

        if (plugin == nullptr)
            return {};

        // Returns an owning Node, so the URIs made for the queries are freed when they go out of
        // scope.
        const auto uriNode = [&] (const char* text) { return Node (lilv_new_uri (world.get(), text)); };

        // The plug-in's own statements through lilv_plugin_get_value, which reads its data files.
        const auto firstValue = [&] (const char* property) {
            // The collection returned by the query must be freed here, and its values go with it,
            // so the first value is duplicated before that. A property that is missing gives a
            // null Node.
            const auto predicate = uriNode (property);
            auto* values = lilv_plugin_get_value (plugin, predicate.get());
            Node first (values != nullptr && lilv_nodes_size (values) > 0 ? lilv_node_duplicate (lilv_nodes_get_first (values)) : nullptr);
            lilv_nodes_free (values);
            return first;
        };

        // The version is two steps away: the plug-in points to a release, and the release holds
        // the revision. A release without a revision falls through to the numbers below.
        if (const auto release = firstValue ("http://usefulinc.com/ns/doap#release"))
        {
            const auto revision = uriNode ("http://usefulinc.com/ns/doap#revision");

            if (const Node text { lilv_world_get (world.get(), release.get(), revision.get(), nullptr) })
                return juce::String::fromUTF8 (lilv_node_as_string (text.get()));
        }

        // LV2's own numbering: the major version is the URI's, so only minor and micro are given.
        const auto number = [&] (const char* property) {
            // A value that is not an integer counts as missing, so it cannot end up in the
            // version.
            const auto value = firstValue (property);
            return value != nullptr && lilv_node_is_int (value.get()) ? juce::String (lilv_node_as_int (value.get())) : juce::String();
        };

        // Both numbers are needed: 4 and 0 give "4.0", while a minor version alone gives an empty
        // string.
        const auto minor = number (LV2_CORE__minorVersion), micro = number (LV2_CORE__microVersion);
        return minor.isNotEmpty() && micro.isNotEmpty() ? minor + "." + micro : juce::String();
    }

#else
    // Without LV2 hosting the same four functions still exist, so callers need no conditions of
    // their own. The loaders fail with a reason and the queries return empty strings.
    juce::String lv2PluginUriOf (const juce::File&)
    {
        return {};
    }

    std::unique_ptr<juce::AudioPluginInstance> loadLv2 (const juce::File&, double, int, juce::String& error)
    {
        error = "LV2 hosting is not built on this platform";
        return {};
    }

    std::unique_ptr<juce::AudioPluginInstance> loadLv2Uri (const juce::String&, double, int, juce::String& error)
    {
        error = "LV2 hosting is not built on this platform";
        return {};
    }

    juce::String lv2VersionOf (const juce::String&, const juce::File&)
    {
        return {};
    }
#endif

    // Decides by extension only and leaves the checks to the loader it picks.
    std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::File& bundle,
                                                           double sampleRateHz,
                                                           int blockSize,
                                                           juce::String& error)
    {
        if (bundle.hasFileExtension ("lv2"))
            return loadLv2 (bundle, sampleRateHz, blockSize, error);

        // A path that does not exist goes to the VST3 loader whatever its extension, other than
        // lv2, so that the user reads "no such plug-in" and not a complaint about the bundle type.
        if (bundle.hasFileExtension ("vst3") || ! bundle.exists())
            return loadVst3 (bundle, sampleRateHz, blockSize, error);

        error = "not a VST3 or LV2 bundle: " + bundle.getFullPathName();
        return {};
    }

    // Asks twice: first for exactly one input and one output bus, then for the plug-in's current
    // buses with only the main pair changed.
    bool setChannelCount (juce::AudioProcessor& plugin, int numChannels)
    {
        const auto set = juce::AudioChannelSet::canonicalChannelSet (numChannels);
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);

        // A count such as 0 gives an empty set, which would mean switching the buses off. It is
        // refused before the plug-in is asked.
        if (set.isDisabled())
            return false;

        if (plugin.setBusesLayout (layout))
            return true;

        // Other makers' plug-ins may have a side-chain input that cannot be switched off: the
        // main buses take the count, the others stay as they are.
        auto withOthers = plugin.getBusesLayout();

        // Without a main input or output there is no first bus to change, and taking a reference
        // to it below would be out of range.
        if (withOthers.inputBuses.isEmpty() || withOthers.outputBuses.isEmpty())
            return false;

        withOthers.inputBuses.getReference (0) = set;
        withOthers.outputBuses.getReference (0) = set;
        return plugin.setBusesLayout (withOthers);
    }

    // Reduces what the different hosts report to one spelling. The raw ID is compared with the
    // known IDs first, and only an ID that matches none of them goes through the LV2 rules at the
    // end.
    juce::String parameterIdOf (const juce::AudioProcessorParameter& parameter)
    {
        // How JUCE's LV2 hosting names a control port's parameter.
        constexpr const char* lv2PortPrefix = "sym:";

        // Takes the most specific ID on offer: a hosted parameter's, then that of a JUCE parameter
        // used directly in the process, and last the plain index as text.
        const auto vstId = [&] {
            if (auto* withId = dynamic_cast<const juce::HostedAudioProcessorParameter*> (&parameter))
                return withId->getParameterID();

            if (auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*> (&parameter))
                return withId->paramID;

            return juce::String (parameter.getParameterIndex());
        }();

        // A JUCE plug-in publishes each string ID to VST3 as its hash, with the sign bit cleared;
        // an LV2 plug-in's control port is known by its symbol, which for ours is the ID.
        for (const auto* id : ParameterIds::all)
        {
            // The known ID is hashed in the same way and compared as decimal text. An ID "ab"
            // would give 97 * 31 + 98 = 3105. Clearing the sign bit matters for negative hashes:
            // -1 would become 2147483647.
            const auto hashed = (juce::uint32) juce::String (id).hashCode() & 0x7fffffffu;

            // The three forms are the VST3 hash, the ID itself, and an LV2 name ending in it, such
            // as "sym:threshold". The colon is part of the comparison so that a longer name that
            // merely ends in the same letters does not match.
            if (vstId == juce::String (hashed) || vstId == id || vstId.endsWith (":" + juce::String (id)))
                return id;
        }

        // JUCE's LV2 hosting shows a plug-in's enabled port as the host's bypass switch, on when
        // the port is off; other control ports go by their symbol.
        if (vstId == juce::String (lv2PortPrefix) + "enabled")
            return hostBypassId;

        // Drops the prefix only, so "sym:gain" is shown as "gain".
        if (vstId.startsWith (lv2PortPrefix))
            return vstId.substring (juce::String (lv2PortPrefix).length());

        return vstId;
    }

    // Compares the IDs that parameterIdOf gives, so every spelling listed by parameterIds can be
    // looked up here. The first match wins, null means none, and the parameter still belongs to
    // the processor.
    juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& processor, const juce::String& id)
    {
        for (auto* parameter : processor.getParameters())
            if (parameterIdOf (*parameter) == id)
                return parameter;

        return nullptr;
    }

    juce::StringArray parameterIds (juce::AudioProcessor& processor)
    {
        juce::StringArray ids;

        for (auto* parameter : processor.getParameters())
            ids.add (parameterIdOf (*parameter));

        return ids;
    }

    // Wraps the same bytes in one of two envelopes, chosen by the format's name; everything that
    // is not LV2 is treated as VST3.
    void setComponentState (juce::AudioPluginInstance& instance, const juce::MemoryBlock& componentState)
    {
        if (instance.getPluginDescription().pluginFormatName == "LV2")
        {
            // JUCE's LV2 host keeps a plug-in's state as an LV2 preset in Turtle; a JUCE plug-in
            // stores its own state blob under its URI's "StateString" property.
            const auto uri = instance.getPluginDescription().fileOrIdentifier;
            // For a plug-in <urn:x> this describes <urn:x/preset>, which applies to <urn:x> and
            // holds one value under <urn:x:StateString>. JUCE's base-64 text has no quotes or
            // backslashes, so it can stand between the quotes without escaping.
            const auto turtle = "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                                "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                                "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                                "<"
                              + uri + "/preset> a pset:Preset ;\n"
                                      "\tlv2:appliesTo <"
                              + uri + "> ;\n"
                                      "\tstate:state [ <"
                              + uri + ":StateString> \"" + componentState.toBase64Encoding() + "\" ] .\n";
            // The size is counted in UTF-8 bytes, without the terminating zero, since the host
            // takes a block of data and not a string.
            instance.setStateInformation (turtle.toRawUTF8(), (int) turtle.getNumBytesAsUTF8());
            return;
        }

        // JUCE's VST3 host keeps a plug-in's state as XML holding the component's stream.
        juce::XmlElement state ("VST3PluginState");
        state.createNewChildElement ("IComponent")->addTextElement (componentState.toBase64Encoding());

        // copyXmlToBinary puts JUCE's marker and length in front of the XML, which the reading
        // side checks for; bare XML text would not be recognised.
        juce::MemoryBlock wrapped;
        juce::AudioProcessor::copyXmlToBinary (state, wrapped);
        instance.setStateInformation (wrapped.getData(), (int) wrapped.getSize());
    }
}
