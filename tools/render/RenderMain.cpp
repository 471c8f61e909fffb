// tarsel-render: processes an audio file offline through a VST3 or LV2 bundle, hosted by JUCE's own
// plug-in hosting exactly as a DAW would load it, and reports what the plug-in did.
#include <demo/DemoSignal.h>
#include <hostkit/PluginHost.h>
#include <processor/PresetFile.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <unistd.h>

#if JUCE_WINDOWS
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #include <windows.h>
 #include <shellapi.h>
#endif

namespace
{
    // Runs a file or a generated signal through a hosted plug-in block by block and writes the
    // result as a WAV file, printing levels and speed. The arguments become an Options, from which
    // run opens a Source, loads the plug-in and sets it up in a fixed order: layout, preparation,
    // preset, settings. Each block is read into one shared buffer, measured, processed in place,
    // measured again and written. Failures travel as exceptions up to main, which turns them into
    // a message and an exit code.
    constexpr const char* usage =
        "usage: tarsel-render [--plugin PATH] [--set ID=VALUE]... [--preset FILE] [--block N] [--rate HZ] IN OUT\n"
        "       tarsel-render --no-plugin [--block N] IN OUT\n"
        "       tarsel-render [--plugin PATH] [--set ID=VALUE]... [--preset FILE] [--block N] [--rate HZ]\n"
        "                     [--seconds S] [--channels 1|2] --demo OUT\n"
        "       tarsel-render [--rate HZ] [--seconds S] [--channels 1|2] --generate OUT\n"
        "       tarsel-render --help | --version\n"
        "\n"
        "Processes IN (WAV, AIFF, FLAC or Ogg) through the plug-in and writes OUT as 32-bit float WAV\n"
        "with the input's channel count. PATH is a .vst3 or an .lv2 bundle, or the URI of an LV2\n"
        "plug-in installed where LV2 hosts look. --demo processes a generated program-like signal\n"
        "instead of a file; --generate only writes that signal. VALUEs are in the parameter's own\n"
        "units (threshold=-30 is -30 dB); bypass is the plug-in's own, and through an LV2 plug-in\n"
        "host-bypass=1 is the host's. The preset is applied first, then every --set. --rate runs\n"
        "the plug-in at that rate instead of the file's (default 48000 for generated signals).\n"
        "--no-plugin copies IN to OUT through the same reading and writing without loading any\n"
        "plug-in: the baseline for the tool's speed and memory. More in tarsel-render(1).\n";

    // For mistakes in the command line itself: main adds a pointer to --help and exits with 2.
    struct UsageError final : std::runtime_error
    {
        explicit UsageError (const juce::String& message) : std::runtime_error (message.toStdString()) {}
    };

    // For a well-formed command that can't be carried out: main prints the message alone and exits
    // with 1.
    struct RenderError final : std::runtime_error
    {
        explicit RenderError (const juce::String& message) : std::runtime_error (message.toStdString()) {}
    };

    struct Options
    {
        juce::File plugin;
        juce::String pluginUri;  // an installed LV2 plug-in named by its URI instead of a bundle
        juce::StringPairArray settings;
        // The IDs in the order they first appeared, which is the order applySettings follows; the
        // values are looked up in settings.
        juce::StringArray settingOrder;
        juce::File preset;
        int blockSize = 512;
        // 0 means no --rate was given: the file's own rate is used, or 48000 for a generated
        // signal. The option itself accepts nothing below 1000.
        double rateHz = 0.0;
        double demoSeconds = 8.0;
        int demoChannels = 2;
        bool demo = false;
        bool generateOnly = false;
        bool noPlugin = false;
        juce::File input, output;
        std::string printOnly;  // --help or --version: printed instead of a run
    };

    // The whole text has to be a number: strtod stops at the "d" of "12dB", so end is not at the
    // terminator and the text is refused. The finite check turns away "inf", "nan" and overflowing
    // input such as "1e999". On failure value may already have been overwritten, so callers must
    // go by the result.
    bool parseNumber (const juce::String& text, double& value)
    {
        const auto trimmed = text.trim();

        if (trimmed.isEmpty())
            return false;

        char* end = nullptr;
        const auto utf8 = trimmed.toStdString();
        value = std::strtod (utf8.c_str(), &end);
        return end != nullptr && *end == '\0' && std::isfinite (value);
    }

    juce::File fileArgument (const juce::String& path)
    {
        // getChildFile returns an absolute path unchanged, so both relative and absolute arguments
        // work.
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }

    // Tries the packaged bundle, then the one named at build time, then the user's own VST3
    // folder. The last is returned without a check, so if none exists it is the loader that
    // reports the failure.
    juce::File defaultPlugin()
    {
        // Installed by a package, the tool finds the bundle the package put beside it: from
        // /usr/bin, in /usr/lib/vst3.
        const auto installed = juce::File::getSpecialLocation (juce::File::hostApplicationPath)
                                   .getParentDirectory()
                                   .getSiblingFile ("lib/vst3/Vorn Tarsel Opto.vst3");

        if (installed.isDirectory())
            return installed;

        const juce::File built (TARSEL_DEFAULT_BUNDLE);

        if (built.isDirectory())
            return built;

        return juce::File::getSpecialLocation (juce::File::userHomeDirectory)
            .getChildFile (".vst3/Vorn Tarsel Opto.vst3");
    }

    /** "urn:...", "http://...": a scheme, then a colon. A path that exists is a path. */
    bool looksLikeUri (const juce::String& text)
    {
        // A scheme of one letter is refused, so that a Windows path such as C:\plugins\x.vst3 is
        // not taken for a URI. Text with a slash before the colon fails too, as a slash is not
        // among the permitted characters.
        const auto scheme = text.upToFirstOccurrenceOf (":", false, false);
        return text.contains (":") && scheme.length() > 1
            && scheme.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-.");
    }

    Options parseArguments (const juce::StringArray& args)
    {
        Options options;
        // Set before the loop so that --plugin can simply replace it.
        options.plugin = defaultPlugin();
        // A lone "-" also ends up here, because the unknown-option test requires more than one
        // character.
        juce::StringArray positional;

        for (int i = 0; i < args.size(); ++i)
        {
            // Bound once, before value() moves i on, so the error messages below still name the
            // option and not its value.
            const auto& arg = args[i];

            // Takes the following argument and steps past it. It must be called exactly once per
            // option that has a value, or the loop would lose its place.
            const auto value = [&]() -> juce::String {
                if (i + 1 >= args.size())
                    throw UsageError (arg + " needs a value");

                return args[++i];
            };

            // Both limits are inclusive. The whole-number options cast the result, which drops a
            // fraction: --block 256.9 gives 256.
            const auto number = [&] (double lo, double hi) {
                const auto text = value();
                double result = 0.0;

                if (! parseNumber (text, result) || result < lo || result > hi)
                    throw UsageError (arg + " takes a number from " + juce::String (lo) + " to "
                                      + juce::String (hi) + ", not '" + text + "'");
                return result;
            };

            // Answered from main, so that the framework shuts down as after any run.
            if (arg == "--help" || arg == "-h")
            {
                // Returns at once, so later arguments are not looked at and the checks after the
                // loop don't apply. A mistake that comes before --help is still reported as one.
                options.printOnly = usage;
                return options;
            }
            else if (arg == "--version")
            {
                options.printOnly = "tarsel-render " TARSEL_VERSION "\n";
                return options;
            }
            else if (arg == "--plugin")
            {
                const auto text = value();
                options.plugin = fileArgument (text);
                // Kept as a URI only when no file or folder of that name exists. An empty
                // pluginUri is what later makes run load options.plugin as a bundle.
                options.pluginUri = looksLikeUri (text) && ! options.plugin.exists() ? text : juce::String();
            }
            // clang-format off
            else if (arg == "--preset")    options.preset = fileArgument (value());
            else if (arg == "--block")     options.blockSize = (int) number (1, 65536);
            else if (arg == "--rate")      options.rateHz = number (1000, 768000);
            else if (arg == "--seconds")   options.demoSeconds = number (0.01, 3600);
            else if (arg == "--channels")  options.demoChannels = (int) number (1, 2);
            else if (arg == "--demo")      { options.demo = true; options.output = fileArgument (value()); }
            else if (arg == "--generate")  { options.generateOnly = true; options.output = fileArgument (value()); }
            // clang-format on
            else if (arg == "--no-plugin") options.noPlugin = true;
            else if (arg == "--set")
            {
                const auto setting = value();
                // Split at the first "=", so a second one stays in the value, where applySettings
                // refuses it as not a number.
                const auto id = setting.upToFirstOccurrenceOf ("=", false, false).trim();

                if (! setting.contains ("=") || id.isEmpty())
                    throw UsageError ("--set takes ID=VALUE, not '" + setting + "'");

                // A repeated ID keeps its first place in the order but takes its last value: a=1,
                // b=2, a=3 applies a=3 and then b=2.
                options.settings.set (id, setting.fromFirstOccurrenceOf ("=", false, false).trim());
                options.settingOrder.addIfNotAlreadyThere (id);
            }
            else if (arg.startsWith ("-") && arg.length() > 1)
                throw UsageError ("unknown option " + arg);
            else
                positional.add (arg);
        }

        // Checked after the loop, because the options may come in any order.
        if (options.noPlugin && (options.settingOrder.size() > 0 || options.preset != juce::File()))
            throw UsageError ("--no-plugin takes no --set or --preset");

        if (options.demo || options.generateOnly)
        {
            // The output path came with --demo or --generate itself, so any positional argument is
            // one too many.
            if (! positional.isEmpty())
                throw UsageError ("--demo and --generate take no input file");
            if (options.demo && options.generateOnly)
                throw UsageError ("choose one of --demo and --generate");
        }
        else
        {
            if (positional.size() != 2)
                throw UsageError ("expected an input and an output file");

            options.input = fileArgument (positional[0]);
            options.output = fileArgument (positional[1]);
        }

        return options;
    }

    //==============================================================================
    /** Peak and RMS over every channel of everything that passed. */
    struct LevelMeter
    {
        float peak = 0.0f;
        // Summed in double, so that small squares still count when added to the large total of a
        // long file.
        double sumOfSquares = 0.0;
        juce::int64 count = 0;

        // numSamples must not exceed the buffer's length; each channel is read that far.
        void add (const juce::AudioBuffer<float>& buffer, int numSamples)
        {
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            {
                const auto* data = buffer.getReadPointer (ch);

                for (int i = 0; i < numSamples; ++i)
                {
                    peak = juce::jmax (peak, std::abs (data[i]));
                    sumOfSquares += (double) data[i] * data[i];
                }
            }

            // Counts samples and not frames, so the RMS is an average over the channels too. A
            // stereo signal with a constant 1.0 on one side and silence on the other gives sqrt(1
            // / 2), or -3.01 dBFS.
            count += (juce::int64) numSamples * buffer.getNumChannels();
        }

        static juce::String toDb (double linear)
        {
            // Written as a negated comparison so that NaN is caught along with zero, and log10 is
            // never given either.
            if (! (linear > 0.0))
                return "-inf dBFS";

            // Rounded first, so a level a hair under full scale reads 0.00, not -0.00.
            const auto db = std::round (2000.0 * std::log10 (linear)) / 100.0;
            // 0.5 gives round(-602.06) / 100 = -6.02. 0.9999 rounds to negative zero, which
            // compares equal to 0.0 and is replaced by a plain 0.0.
            return juce::String (db == 0.0 ? 0.0 : db, 2) + " dBFS";
        }

        juce::String describe() const
        {
            const auto rms = count > 0 ? std::sqrt (sumOfSquares / (double) count) : 0.0;
            return "peak " + toDb (peak) + ", RMS " + toDb (rms);
        }
    };

    /** A progress bar on a terminal, for files long enough to wait for. */
    struct Progress
    {
        // Nothing is drawn when stderr is redirected, which keeps control characters out of logs.
        // An empty input disables the bar as well, and that protects the division in update.
        explicit Progress (juce::int64 total)
            : totalSamples (total), enabled (isatty (fileno (stderr)) != 0 && total > 0) {}

        void update (juce::int64 done)
        {
            if (! enabled)
                return;

            // Multiplied in 64 bits before dividing. Redrawing only when the whole percentage
            // changes limits the output to about a hundred lines, however small the blocks are.
            const auto percent = (int) (100 * done / totalSamples);

            if (percent == lastPercent)
                return;

            lastPercent = percent;
            constexpr int width = 40;
            const auto filled = percent * width / 100;
            std::fprintf (stderr, "\r[%s%s] %3d%%", juce::String::repeatedString ("#", filled).toRawUTF8(),
                          juce::String::repeatedString (" ", width - filled).toRawUTF8(), percent);
            std::fflush (stderr);
        }

        void finish()
        {
            // The bar takes up 47 columns, so 60 spaces wipe it and the second carriage return
            // leaves the cursor at the start for the report. A lastPercent of -1 means nothing was
            // drawn.
            if (enabled && lastPercent >= 0)
                std::fprintf (stderr, "\r%60s\r", "");
        }

        juce::int64 totalSamples;
        bool enabled;
        int lastPercent = -1;
    };

    //==============================================================================
    /** Where the audio comes from: a file reader or a generated buffer, one block at a time. */
    struct Source
    {
        // Null for a generated signal; read uses this to choose between the file and the buffer.
        std::unique_ptr<juce::AudioFormatReader> reader;
        juce::AudioBuffer<float> generated;
        double sampleRateHz = 0.0;
        int numChannels = 0;
        juce::int64 lengthInSamples = 0;

        // The caller keeps start + numSamples within lengthInSamples and gives a block with
        // numChannels channels. The cast of start is exact for a generated signal, whose length is
        // itself an int.
        void read (juce::AudioBuffer<float>& block, juce::int64 start, int numSamples)
        {
            if (reader != nullptr)
            {
                if (! reader->read (&block, 0, numSamples, start, true, true))
                    throw RenderError ("could not read the input");
                return;
            }

            for (int ch = 0; ch < numChannels; ++ch)
                block.copyFrom (ch, 0, generated, ch, (int) start, numSamples);
        }
    };

    Source openInput (const Options& options, juce::AudioFormatManager& formats)
    {
        Source source;

        if (options.demo || options.generateOnly)
        {
            source.sampleRateHz = options.rateHz > 0.0 ? options.rateHz : 48000.0;
            source.generated = DemoSignal::generate<juce::AudioBuffer<float>> (source.sampleRateHz, options.demoSeconds, options.demoChannels);
            source.numChannels = source.generated.getNumChannels();
            source.lengthInSamples = source.generated.getNumSamples();
            return source;
        }

        const auto& file = options.input;

        // These checks come before the format is probed because createReaderFor only returns null,
        // whatever the cause, and the user should learn which it was.
        if (file.isDirectory())
            throw RenderError ("cannot read input " + file.getFullPathName() + ": it is a folder");

        if (! file.existsAsFile())
            throw RenderError ("cannot read input " + file.getFullPathName() + ": no such file");

        // Opens the file for a moment only; the temporary stream is closed again before the reader
        // is created.
        if (! juce::FileInputStream (file).openedOk())
            throw RenderError ("cannot read input " + file.getFullPathName() + ": permission denied");

        source.reader.reset (formats.createReaderFor (file));

        if (source.reader == nullptr)
            throw RenderError ("not an audio file: " + file.getFullPathName());

        if (source.reader->numChannels < 1 || source.reader->sampleRate <= 0.0)
            throw RenderError ("unusable audio file: " + file.getFullPathName());

        source.numChannels = (int) source.reader->numChannels;
        // A given rate replaces the file's without resampling. 44100 samples recorded at 44100 Hz
        // and run with --rate 48000 are the same samples, now lasting 0.92 s, and the output's
        // header carries 48000.
        source.sampleRateHz = options.rateHz > 0.0 ? options.rateHz : source.reader->sampleRate;
        source.lengthInSamples = source.reader->lengthInSamples;
        return source;
    }

    //==============================================================================
    void printIdentity (juce::AudioPluginInstance& plugin, const Options& options)
    {
        const auto d = plugin.getPluginDescription();

        // JUCE's LV2 hosting leaves the version out; the plug-in's description has it.
        const auto version = d.version.isEmpty() && d.pluginFormatName == "LV2"
                               ? hostkit::lv2VersionOf (d.fileOrIdentifier, options.pluginUri.isEmpty() ? options.plugin : juce::File())
                               : d.version;

        std::cout << "plug-in:  " << d.name << " " << version << " by " << d.manufacturerName
                  << " (" << d.pluginFormatName << ", " << d.category << ", "
                  << plugin.getParameters().size() << " parameters)\n";
    }

    void applyPreset (juce::AudioPluginInstance& plugin, const juce::File& presetFile)
    {
        juce::MemoryBlock bytes;

        // The file is read and checked in full before the plug-in is touched, so a bad preset ends
        // the run without changing any state.
        switch (PresetFile::read (presetFile, bytes))
        {
            case PresetFile::ReadStatus::unreadable:
                throw RenderError ("cannot read preset " + presetFile.getFullPathName());
            case PresetFile::ReadStatus::invalid:
                throw RenderError ("not a Tarsel Opto preset: " + presetFile.getFullPathName());
            case PresetFile::ReadStatus::ok:
                break;
        }

        hostkit::setComponentState (plugin, bytes);
        std::cout << "preset:   " << presetFile.getFileName() << "\n";
    }

    void applySettings (juce::AudioPluginInstance& plugin, const Options& options)
    {
        // Runs after the preset, so a value given by --set wins over the preset's. The first bad
        // ID or value ends the run, at a point where no output has been started.
        for (const auto& id : options.settingOrder)
        {
            auto* parameter = hostkit::findParameter (plugin, id);

            if (parameter == nullptr)
                throw RenderError ("unknown parameter ID '" + id + "'; valid IDs: "
                                   + hostkit::parameterIds (plugin).joinIntoString (", "));

            const auto text = options.settings[id];
            double number = 0.0;

            if (! parseNumber (text, number))
                throw RenderError ("the value of " + id + " is not a number: '" + text + "'");

            // The plug-in converts from its own units to the normalised value that setValue needs.
            // It gets the parsed number printed afresh, so "1e2" arrives as a plain hundred. What
            // is printed next is read back from the parameter and shows the value it really took.
            parameter->setValue (parameter->getValueForText (juce::String (number)));
            std::cout << "set:      " << id << " = " << parameter->getCurrentValueAsText() << "\n";
        }
    }

    void configureLayout (juce::AudioPluginInstance& plugin, int numChannels)
    {
        // Some plug-ins keep a side-chain channel on their main input: the file feeds the first
        // channels and the rest get silence.
        const auto takesTheFileAsItIs = [&] {
            // Evaluated only after the plug-in refused the symmetric layout, and so on the layout
            // it has then. For a mono file, two inputs and one output pass; two outputs don't, as
            // the file's channel count would no longer match.
            auto* input = plugin.getBus (true, 0);
            auto* output = plugin.getBus (false, 0);
            return input != nullptr && output != nullptr && output->getNumberOfChannels() == numChannels
                && input->getNumberOfChannels() >= numChannels;
        };

        if (! hostkit::setChannelCount (plugin, numChannels) && ! takesTheFileAsItIs())
            throw RenderError ("the plug-in does not accept " + juce::String (numChannels) + "-channel audio");
    }

    std::unique_ptr<juce::AudioFormatWriter> createWriter (juce::OutputStream* stream, const Source& source)
    {
        juce::WavAudioFormat wav;
        // Holds the stream until a writer exists: createWriterFor takes it over only on success,
        // so on failure it is deleted here.
        std::unique_ptr<juce::OutputStream> owned (stream);
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (owned.get(), source.sampleRateHz, (unsigned int) source.numChannels, 32, {}, 0));

        if (writer != nullptr)
            owned.release();  // the writer owns the stream now

        return writer;
    }

    //==============================================================================
    int run (const Options& options)
    {
        // Outlives the reader that openInput makes with it.
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();

        auto source = openInput (options, formats);

        // Checked before the plug-in is loaded, so that a mistyped folder fails quickly.
        if (! options.output.getParentDirectory().isDirectory())
            throw RenderError ("cannot write " + options.output.getFullPathName() + ": no such folder");

        // Stays null with --no-plugin and --generate; the code below tests for that and lets the
        // blocks through unchanged.
        std::unique_ptr<juce::AudioPluginInstance> plugin;

        if (options.noPlugin)
        {
            std::cout << "plug-in:  none (--no-plugin)\n";
        }
        else if (! options.generateOnly)
        {
            juce::String error;
            plugin = options.pluginUri.isNotEmpty()
                       ? hostkit::loadLv2Uri (options.pluginUri, source.sampleRateHz, options.blockSize, error)
                       : hostkit::loadPlugin (options.plugin, source.sampleRateHz, options.blockSize, error);

            if (plugin == nullptr)
                throw RenderError (error);

            printIdentity (*plugin, options);
            configureLayout (*plugin, source.numChannels);
            // Set before prepareToPlay, so the plug-in already knows it is rendering offline when
            // it prepares.
            plugin->setNonRealtime (true);

            // Prepared before the settings: JUCE's LV2 hosting re-creates the plug-in when it
            // is prepared, and would lose a host bypass set earlier.
            plugin->prepareToPlay (source.sampleRateHz, options.blockSize);

            if (options.preset != juce::File())
                applyPreset (*plugin, options.preset);

            applySettings (*plugin, options);
        }

        // Written beside the target and renamed over it only when complete.
        juce::TemporaryFile temporary (options.output, juce::TemporaryFile::useHiddenFile);
        // Declared after the temporary file and so destroyed before it. If an exception ends the
        // run, the stream closes first, then the temporary file is removed, and an existing output
        // stays as it was.
        auto writer = createWriter (temporary.getFile().createOutputStream().release(), source);

        if (writer == nullptr)
            throw RenderError ("cannot write " + options.output.getFullPathName());

        // A plug-in with a side-chain input gets silence there: more channels than the file has.
        const auto numPluginChannels = plugin == nullptr ? 0 : juce::jmax (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels());
        // A mono file through a plug-in with two inputs and one output gets a two-channel block,
        // of which the file uses the first.
        juce::AudioBuffer<float> block (juce::jmax (source.numChannels, numPluginChannels), options.blockSize);
        juce::AudioBuffer<float> fileChannels;
        juce::MidiBuffer midi;
        LevelMeter inputLevel, outputLevel;
        Progress progress (source.lengthInSamples);

        // Started after loading and setup, so the reported speed covers reading, metering,
        // processing and writing only.
        const auto startMs = juce::Time::getMillisecondCounterHiRes();

        // An empty input skips the loop and still gives a valid, empty WAV, with both levels
        // reported as -inf dBFS.
        for (juce::int64 position = 0; position < source.lengthInSamples;)
        {
            const auto numSamples = (int) juce::jmin ((juce::int64) options.blockSize, source.lengthInSamples - position);
            // Shrinks the block for the final part without reallocating, since the plug-in takes
            // the length from the buffer. 48000 samples in blocks of 512 make 93 full blocks and
            // one of 384.
            block.setSize (block.getNumChannels(), numSamples, false, false, true);

            // Cleared anew each time, because the plug-in works in place and may have left output
            // in these channels.
            for (int ch = source.numChannels; ch < block.getNumChannels(); ++ch)
                block.clear (ch, 0, numSamples);

            // A view of the block's first channels, not a copy. It is why the same object holds
            // the input before processBlock and the plug-in's output after it. It has to follow
            // setSize, which may change the length.
            fileChannels.setDataToReferTo (block.getArrayOfWritePointers(), source.numChannels, numSamples);

            source.read (fileChannels, position, numSamples);
            inputLevel.add (fileChannels, numSamples);

            if (plugin != nullptr)
                plugin->processBlock (block, midi);

            outputLevel.add (fileChannels, numSamples);

            if (! writer->writeFromAudioSampleBuffer (fileChannels, 0, numSamples))
                throw RenderError ("cannot write " + options.output.getFullPathName());

            position += numSamples;
            progress.update (position);
        }

        const auto elapsedSeconds = (juce::Time::getMillisecondCounterHiRes() - startMs) / 1000.0;
        progress.finish();

        if (plugin != nullptr)
            plugin->releaseResources();

        // Flushed while the writer still exists, so that a late write error is reported instead of
        // a damaged file replacing the target.
        if (! writer->flush())
            throw RenderError ("cannot write " + options.output.getFullPathName());

        // Destroying the writer closes its stream; Windows does not allow an open file to be moved
        // over the target.
        writer.reset();

        if (! temporary.overwriteTargetFileWithTemporary())
            throw RenderError ("cannot write " + options.output.getFullPathName());

        const auto lengthSeconds = (double) source.lengthInSamples / source.sampleRateHz;

        // The lower limit on the elapsed time avoids dividing by zero on a very short run. 10 s of
        // audio done in 0.5 s reads as 20.0 x real time.
        std::cout << "input:    " << source.numChannels << " ch, " << source.sampleRateHz << " Hz, "
                  << juce::String (lengthSeconds, 2) << " s, " << inputLevel.describe() << "\n"
                  << "output:   " << options.output.getFullPathName() << ", " << outputLevel.describe() << "\n"
                  << "speed:    " << juce::String (lengthSeconds / juce::jmax (elapsedSeconds, 1.0e-9), 1)
                  << " x real time (" << juce::String (elapsedSeconds, 3) << " s, blocks of "
                  << options.blockSize << ")\n";
        return 0;
    }
}

namespace
{
    /** The arguments after the program's name. On Windows they come from the wide command line:
        main's narrow ones are in the system's code page, which lacks most characters a path can hold.
    */
    juce::StringArray commandLineArguments ([[maybe_unused]] int argc, [[maybe_unused]] char* argv[])
    {
        juce::StringArray args;
#if JUCE_WINDOWS
        int count = 0;

        if (auto** wide = CommandLineToArgvW (GetCommandLineW(), &count))
        {
            // Starts at 1 to skip the program's name, as the other branch does.
            for (int i = 1; i < count; ++i)
                args.add (juce::String (wide[i]));

            // The pointers and their strings are one allocation, so a single call frees them;
            // juce::String has copied the text by then.
            LocalFree (wide);
        }
#else
        for (int i = 1; i < argc; ++i)
            args.add (juce::String::fromUTF8 (argv[i]));
#endif
        return args;
    }
}

// The JUCE initialiser is declared first and so destroyed last, after run has let go of the
// plug-in and the exceptions have been handled. Returning from here, instead of calling exit
// deeper down, is what keeps that order.
int main (int argc, char* argv[])
{
    // Message manager and event loop for the hosted plug-in's controller; no window is opened.
    juce::ScopedJuceInitialiser_GUI juce;

    const auto args = commandLineArguments (argc, argv);

    try
    {
        const auto options = parseArguments (args);

        if (! options.printOnly.empty())
        {
            std::cout << options.printOnly;
            return 0;
        }

        return run (options);
    }
    catch (const UsageError& e)
    {
        std::cerr << "tarsel-render: " << e.what() << " (see tarsel-render --help)\n";
        return 2;
    }
    catch (const RenderError& e)
    {
        std::cerr << "tarsel-render: " << e.what() << "\n";
        return 1;
    }
}
