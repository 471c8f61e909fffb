// Ardour's headless session tool (ardour7-lua, or ardour8-lua on Debian 13; Debian's ardour
// package) as a real host of the built VST3 and LV2 bundles: settings that come back in a reloaded
// session, the plug-in's own Bypass and its automation, and an export that sounds as set from its
// first sample, each step a process of its own (tests/ardour/ArdourSession.lua).
#include "BuiltBundle.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

namespace
{
    struct Format
    {
        const char* name;
        const char* scriptName;  // the session script's name for the format
        const char* id;          // how Ardour finds the plug-in: LV2 URI or VST3 name
        const char* uniqueId;    // how Ardour names it: the URI or the audio class's ID
        const char* bundle;
    };

    void PrintTo (const Format& format, std::ostream* out) { *out << format.name; }

    const Format formats[] = {
        { "LV2", "lv2", "urn:vorn-audio:tarsel-opto", "urn:vorn-audio:tarsel-opto", TARSEL_LV2_BUNDLE },
        { "VST3", "vst3", "Vorn Tarsel Opto", "ABCDEF019182FAEB566F727854733031", TARSEL_BUNDLE },
    };

    constexpr double sampleRateHz = 48000.0;
    constexpr int exportFrames = 2 * 48000;

    // Ardour's headless engine runs 1024-frame cycles, and fades every export in over its first
    // 4096 frames at 48 kHz, the same gain on both channels.
    constexpr int ardourBlockFrames = 1024;
    constexpr int exportFadeInFrames = 4096;

    // The automated export turns Bypass on at one second of the signal; up to a block before it,
    // whatever Ardour's blocks, the signal sounds as the settings do.
    constexpr int bypassAutomatedFrom = 48000;
    constexpr int settingsOnlyFrames = bypassAutomatedFrom / ardourBlockFrames * ardourBlockFrames;

    // The crossfade of a bypass takes 20 ms per time constant; after this long the weight of the
    // processed signal is below what a float can carry and the output is the input exactly.
    constexpr int crossfadeSettledFrames = 24000;

    // The settings take far more than this off the check signal.
    constexpr double compressedAtLeastDb = 3.0;

    // The makeup step the session file automates, at a sample of the timeline inside a cycle at
    // every buffer size the check exports with (219 frames into a 256-frame cycle, 731 into a
    // 1024-frame one), from the settings' 4.5 dB to 12 dB; after half a second, 25 time constants
    // of the 20 ms glide, the makeup sounds as set.
    constexpr int makeupStepFrame = 60123;
    constexpr double makeupBeforeDb = 4.5, makeupAfterDb = 12.0;
    constexpr int makeupSettledFrames = 24000;

    // A glide in single precision comes to rest where a smoothing step no longer moves it: up to
    // half a float step of 12 (2^-21) over the smoothing coefficient (0.00104 at 48 kHz) from its
    // target, 4.6e-4 dB, or 5.3e-5 of the gain. So the settled makeup is the render's within that.
    constexpr double settledMakeupTolerance = 5.3e-5;
    const int exportBufferSizes[] = { 256, 1024 };

    // Ardour and the render tool run the same plug-in on the same samples in the same blocks; what
    // lies between them is Ardour's fade-in, one float rounding on each channel (2^-24 relative),
    // and the division that takes it out again: a few times 6e-8 of the gain.
    constexpr double gainTolerance = 1.0e-6;

    // The settings the session script sets, as it prints them and as the render tool takes them.
    constexpr const char* shownSettings = "Threshold=-36 Ratio=10 Attack=3 Release=900 Makeup=4.5 Mix=0.75";
    const juce::StringArray renderSettings { "threshold=-36", "ratio=10", "attack=3", "release=900",
                                             "makeup=4.5", "mix=0.75", "bypass=0" };

    /** The check signal at transport frame n, as tests/ardour/scripts/tarsel-check-signal.lua
        computes it, in the same arithmetic and order: the same floats.
    */
    float checkSignal (juce::int64 n)
    {
        const auto amplitude = (n % 24000) < 12000 ? 0.5 : 0.05;
        return (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * 997.0 * (double) n / sampleRateHz + 0.5));
    }

    /** Debian 12's Ardour 7 or Debian 13's Ardour 8: each names its session tool, its settings,
        its cache and its library folder after its version.
    */
    juce::File ardourTool()
    {
        for (const auto* name : { "ardour7-lua", "ardour8-lua" })
            for (const auto& folder : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {}))
                if (const auto tool = juce::File (folder).getChildFile (name); tool.existsAsFile())
                    return tool;

        return {};
    }

    double rmsDb (const float* samples, int numSamples)
    {
        double sum = 0.0;

        for (int i = 0; i < numSamples; ++i)
            sum += (double) samples[i] * samples[i];

        return 10.0 * std::log10 (sum / numSamples + 1.0e-30);
    }

    juce::AudioBuffer<float> readWav (const juce::File& file)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
        juce::AudioBuffer<float> buffer (2, reader != nullptr ? (int) reader->lengthInSamples : 0);

        if (reader != nullptr)
        {
            EXPECT_EQ (reader->sampleRate, sampleRateHz) << file.getFullPathName();
            reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
        }

        return buffer;
    }

    /** Frames from start on where the left channel (the plug-in) differs from the right (dry),
        and the first and last of them.
    */
    struct Differences
    {
        int count = 0, first = -1, last = -1;
    };

    Differences differences (const juce::AudioBuffer<float>& stereo, int start)
    {
        Differences d;

        for (int i = start; i < stereo.getNumSamples(); ++i)
        {
            if (stereo.getSample (0, i) != stereo.getSample (1, i))
            {
                d.first = d.count++ == 0 ? i : d.first;
                d.last = i;
            }
        }

        return d;
    }

    /** Where the check signal starts in an export: Ardour fills the first few hundred frames of
        an export with what its engine held before the transport rolled (silence, here), as many
        as its latency alignment takes. The frame where the dry channel is the check signal's
        first sample after the fade-in, or -1.
    */
    int signalStart (const juce::AudioBuffer<float>& exported)
    {
        const auto matchesFrom = [&] (int start) {
            for (int i = exportFadeInFrames; i < exported.getNumSamples(); ++i)
                if (exported.getSample (1, i) != checkSignal (i - start))
                    return false;

            return true;
        };

        for (int start = 0; start < exportFadeInFrames; ++start)
            if (exported.getSample (1, exportFadeInFrames) == checkSignal (exportFadeInFrames - start) && matchesFrom (start))
                return start;

        return -1;
    }

    /** The plug-in's gain in an export (left over right: the fade-in, the same on both, cancels)
        against its gain in a render of the check signal (output over input), frame by frame for
        the given number of the signal's frames, wherever the export's dry sample is not zero.
    */
    struct GainComparison
    {
        double largestRelativeDifference = 0.0;
        int worstFrame = -1;
        int framesCompared = 0;
    };

    /** How far the plug-in's gain at a frame of the signal in an export (left over right: the
        fade-in, the same on both, cancels) lies from its gain in a render (output over input),
        relative; negative where the export's dry sample is zero and says nothing.
    */
    double relativeGainDifference (const juce::AudioBuffer<float>& exported, int start, const juce::AudioBuffer<float>& rendered, int frame)
    {
        const double dry = exported.getSample (1, start + frame);

        if (dry == 0.0)
            return -1.0;

        const auto inArdour = exported.getSample (0, start + frame) / dry;
        const auto inRender = (double) rendered.getSample (0, frame) / (double) checkSignal (frame);
        return std::abs (inArdour - inRender) / std::abs (inRender);
    }

    /** The plug-in's gain in an export against its gain in a render of the check signal, frame by
        frame for the given frames of the signal, wherever the export's dry sample is not zero.
    */
    GainComparison compareGains (const juce::AudioBuffer<float>& exported, int start, const juce::AudioBuffer<float>& rendered, int numFrames,
                                 int firstSignalFrame = 0)
    {
        GainComparison result;

        for (int frame = firstSignalFrame; frame < firstSignalFrame + numFrames; ++frame)
        {
            const auto difference = relativeGainDifference (exported, start, rendered, frame);

            if (difference < 0.0)
                continue;

            ++result.framesCompared;

            if (difference > result.largestRelativeDifference)
            {
                result.largestRelativeDifference = difference;
                result.worstFrame = frame;
            }
        }

        return result;
    }

    /** The first frame of the signal at which the export's gain departs from a render's by more
        than a tolerance, or -1.
    */
    int firstDeparture (const juce::AudioBuffer<float>& exported, int start, const juce::AudioBuffer<float>& rendered, int numFrames, double tolerance)
    {
        for (int frame = 0; frame < numFrames; ++frame)
            if (relativeGainDifference (exported, start, rendered, frame) > tolerance)
                return frame;

        return -1;
    }
}

class ArdourHost : public ::testing::TestWithParam<Format>
{
protected:
    void SetUp() override
    {
        tool = ardourTool();

        if (tool == juce::File())
            GTEST_SKIP() << "neither ardour7-lua nor ardour8-lua is installed (scripts/install-deps.sh ardour)";

        ardour = tool.getFileName().upToFirstOccurrenceOf ("-lua", false, false);

        ASSERT_TRUE (folder.createDirectory());

        // A home of its own: Ardour's settings, its float WAV export preset and the check signal.
        for (const auto* from : { "export", "scripts" })
        {
            const auto target = home.getChildFile (".config").getChildFile (ardour).getChildFile (from);
            ASSERT_TRUE (target.createDirectory());

            for (const auto& file : juce::File (TARSEL_SOURCE_DIR "/tests/ardour").getChildFile (from).findChildFiles (juce::File::findFiles, false))
                ASSERT_TRUE (file.copyFileTo (target.getChildFile (file.getFileName())));
        }
    }

    void TearDown() override
    {
        // A failed check keeps the session, its logs and the exports for a look.
        if (HasFailure())
            std::cout << "kept: " << folder.getFullPathName() << "\n";
        else
            folder.deleteRecursively();
    }

    struct Outcome
    {
        bool done = false;
        juce::String output;
    };

    /** How one Ardour process ended: what it printed, and its exit status (128 + the signal that
        ended it, 124 or 137 when the timeout did).
    */
    struct Ending
    {
        juce::String output;
        int status = -1;

        bool hung() const { return status == 124 || status == 137; }
        bool endedByASignalOrHang() const { return status >= 128 || hung(); }
        juce::String describe() const { return hung() ? "hung" : "exit status " + juce::String (status); }
    };

    /** One step of the session script in a fresh Ardour process, with the plug-in's bundles on
        Ardour's search paths or with no plug-in to be found.
    */
    Ending runOnce (const juce::StringArray& stepArguments, bool withThePlugIn)
    {
        constexpr int stepTimeoutSeconds = 90;
        const auto log = folder.getChildFile ("ardour.log");
        const auto nowhere = folder.getChildFile ("no-plug-ins").getFullPathName();

        // The output goes to a file, so a hung process can be ended without a blocked read; the
        // shell adds the tool's exit status.
        juce::StringArray command { "/bin/sh", "-c", "\"$@\" > \"$0\" 2>&1; echo \"exit status $?\" >> \"$0\"",
                                    log.getFullPathName(),
                                    "timeout", "-k", "10", juce::String (stepTimeoutSeconds),
                                    "env",
                                    "HOME=" + home.getFullPathName(),
                                    "LV2_PATH=" + (withThePlugIn ? juce::File (TARSEL_LV2_BUNDLE).getParentDirectory().getFullPathName() : nowhere),
                                    "VST3_PATH=" + (withThePlugIn ? juce::File (TARSEL_BUNDLE).getParentDirectory().getFullPathName() : nowhere),
                                    tool.getFullPathName(),
                                    TARSEL_SOURCE_DIR "/tests/ardour/ArdourSession.lua" };
        command.addArray (stepArguments);

        Ending ending;
        juce::ChildProcess process;

        if (process.start (command, 0))
        {
            process.waitForProcessToFinish (-1);
            ending.output = log.loadFileAsString();
            ending.status = ending.output.fromLastOccurrenceOf ("exit status ", false, false).getIntValue();
        }

        // A Debug build of the bundles reports the framework's assertions and leaks into the log.
        EXPECT_FALSE (ending.output.contains ("JUCE Assertion failure") || ending.output.contains ("Leaked objects detected"))
            << ending.output;
        return ending;
    }

    /** One step of the session script, done once it prints the given line and its process ends
        cleanly: a step that then dies, with the plug-in loaded, has failed. Ardour 7.3's headless
        tool has been seen to corrupt its heap and die, or hang, also in sessions without the
        plug-in (tests/ardour/failure-rates.sh counts how often). So when a step dies or hangs, the
        same step runs on a copy of its session without the plug-in (control, which prepares it
        and returns the step's arguments for it): only if Ardour dies the same way there is the
        death its own, and the step runs again, four times in all. A death that the control run
        does not share, or an error the step reports itself, fails at once.
    */
    Outcome run (const juce::StringArray& stepArguments, const juce::String& doneLine, const juce::File& removeFirst,
                 const std::function<juce::StringArray()>& control)
    {
        constexpr int attempts = 4;
        Outcome outcome;

        for (int attempt = 1; attempt <= attempts; ++attempt)
        {
            if (removeFirst != juce::File())
                removeFirst.deleteRecursively();

            const auto ending = runOnce (stepArguments, true);
            outcome.output = ending.output;
            outcome.done = ending.output.contains (doneLine) && ending.status == 0;

            if (outcome.done || ! ending.endedByASignalOrHang())
                break;

            const auto withoutThePlugIn = runOnce (control(), false);
            const auto sameDeath = withoutThePlugIn.status == ending.status || (withoutThePlugIn.hung() && ending.hung());
            std::cout << "Ardour's " << stepArguments[0] << " step, attempt " << attempt << " of " << attempts << ", ended with "
                      << ending.describe() << (ending.output.contains (doneLine) ? " after it was done" : " before it was done")
                      << "; the same step without the plug-in ended with " << withoutThePlugIn.describe()
                      << (sameDeath ? ": Ardour's own, so the step runs again" : ": the plug-in's, so the step fails") << ":\n"
                      << ending.output << "\n";

            if (! sameDeath)
                break;
        }

        return outcome;
    }

    /** The session made with the plug-in, its settings set through Ardour's API and saved in two
        snapshots; the control run makes the same session without it.
    */
    Outcome createSession (const Format& format)
    {
        return run ({ "create", session.getFullPathName(), format.scriptName, format.id }, "saved compressing: ", session, [this] {
            const auto controlSession = folder.getChildFile ("session-without-the-plug-in");
            controlSession.deleteRecursively();
            return juce::StringArray { "create", controlSession.getFullPathName(), "none" };
        });
    }

    /** Leaves the master only the plug-in's left output on its left channel and the dry signal on
        its right, in every snapshot of the session the create step made with both tracks on both
        channels. In the file rather than from the session script, which would race with Ardour 7.3's
        latency thread (see the create step).
    */
    void separateTheChannels()
    {
        const juce::StringArray cut { "Opto/audio_out 2", "Dry/audio_out 1" };

        for (const auto& snapshot : session.findChildFiles (juce::File::findFiles, false, "*.ardour"))
        {
            SCOPED_TRACE (snapshot.getFileName());
            auto xml = juce::parseXML (snapshot);
            ASSERT_NE (xml, nullptr);
            int removed = 0;

            std::function<void (juce::XmlElement&)> removeFrom = [&] (juce::XmlElement& element) {
                for (auto* child = element.getFirstChildElement(); child != nullptr;)
                {
                    auto* next = child->getNextElement();

                    if (child->hasTagName ("Connection") && element.hasTagName ("Port")
                        && (cut.contains (element.getStringAttribute ("name")) || cut.contains (child->getStringAttribute ("other"))))
                    {
                        element.removeChildElement (child, true);
                        ++removed;
                    }
                    else
                    {
                        removeFrom (*child);
                    }

                    child = next;
                }
            };

            removeFrom (*xml);
            // Ardour 7 records each connection once at each of its two ports, Ardour 8 twice.
            EXPECT_GE (removed, 4) << "each of the two connections at both of its ports";
            ASSERT_TRUE (xml->writeTo (snapshot));
        }
    }

    /** A copy of the session as it is now with the plug-in taken out of every snapshot: the same
        session, for a control run without it.
    */
    juce::File sessionWithoutThePlugIn (const char* uniqueId)
    {
        const auto copy = folder.getChildFile ("session-without-the-plug-in");
        copy.deleteRecursively();
        EXPECT_TRUE (session.copyDirectoryTo (copy));

        for (const auto& snapshot : copy.findChildFiles (juce::File::findFiles, false, "*.ardour"))
        {
            auto xml = juce::parseXML (snapshot);

            if (xml == nullptr)
                continue;

            std::function<void (juce::XmlElement&)> removeFrom = [&] (juce::XmlElement& element) {
                for (auto* child = element.getFirstChildElement(); child != nullptr;)
                {
                    auto* next = child->getNextElement();

                    if (child->hasTagName ("Processor") && child->getStringAttribute ("unique-id") == uniqueId)
                        element.removeChildElement (child, true);
                    else
                        removeFrom (*child);

                    child = next;
                }
            };

            removeFrom (*xml);
            EXPECT_TRUE (xml->writeTo (snapshot));
        }

        return copy;
    }

    /** Indexes the VST3 bundle with Ardour's own scanner: Ardour's session tool finds a VST3
        plug-in only through its cache (in the home), in the folders of VST3_PATH.
    */
    void indexVst3Bundle()
    {
        juce::ChildProcess scanner;
        const auto cache = home.getChildFile (".cache").getChildFile (ardour).getChildFile ("vst");
        const auto library = juce::File ("/usr/lib").getChildFile (ardour);
        ASSERT_TRUE (scanner.start (juce::StringArray { "/usr/bin/env", "HOME=" + home.getFullPathName(),
                                                        "LD_LIBRARY_PATH=" + library.getFullPathName(),
                                                        library.getChildFile ("ardour-vst3-scanner").getFullPathName(),
                                                        TARSEL_BUNDLE }));
        const auto output = scanner.readAllProcessOutput();
        ASSERT_TRUE (scanner.waitForProcessToFinish (60000));
        ASSERT_EQ (scanner.getExitCode(), 0u) << output;
        const auto entries = cache.findChildFiles (juce::File::findFiles, false, "*.v3i");
        ASSERT_EQ (entries.size(), 1) << output;

        // Ardour takes the entry only when it is dated a whole second after the module: one
        // scanned within a second or two of a build counted as stale, and the session found no
        // plug-in. Dated after the module, it describes the module as it is.
        const auto datedAfter = hostkit::moduleBinaryOf (juce::File (TARSEL_BUNDLE)).getLastModificationTime() + juce::RelativeTime::seconds (2.0);

        if (entries[0].getLastModificationTime() < datedAfter)
        {
            ASSERT_TRUE (entries[0].setLastModificationTime (datedAfter));
        }
    }

    /** Exports two seconds of a snapshot, with a preset from Ardour's list applied first if one is
        named; left the plug-in's output, right the dry signal. The lines given must be among
        what the step prints.
    */
    juce::AudioBuffer<float> exported (const char* uniqueId, const juce::String& snapshot, const juce::String& name,
                                       const juce::String& reloaded, const juce::String& variant = {}, int bufferSize = 0,
                                       const juce::String& preset = {}, const juce::StringArray& printed = {})
    {
        juce::StringArray arguments { "export", session.getFullPathName(), snapshot, folder.getFullPathName(), name };

        if (variant.isNotEmpty())
            arguments.add (variant);

        if (bufferSize > 0 || preset.isNotEmpty())
            arguments.add (juce::String (bufferSize > 0 ? bufferSize : ardourBlockFrames));

        if (preset.isNotEmpty())
            arguments.add (preset);

        const auto file = folder.getChildFile (name + ".wav");
        const auto done = "exported: " + file.getFullPathName();
        constexpr int exports = 3;

        const auto control = [this, arguments, uniqueId] {
            auto controlArguments = arguments;
            controlArguments.set (1, sessionWithoutThePlugIn (uniqueId).getFullPathName());
            controlArguments.set (4, controlArguments[4] + "-without-the-plug-in");
            return controlArguments;
        };

        for (int attempt = 1;; ++attempt)
        {
            const auto outcome = run (arguments, done, file, control);

            // The export is complete once the tool says so, also if it then fails to close.
            EXPECT_TRUE (outcome.done) << outcome.output;
            EXPECT_TRUE (outcome.output.contains ("reloaded: " + reloaded)) << outcome.output;

            for (const auto& line : printed)
                EXPECT_TRUE (outcome.output.contains (line + "\n")) << outcome.output;
            auto result = readWav (file);

            // The dry channel is Ardour's own track, and the plug-in is judged against it. Now and
            // then, in a run where Ardour also died of a corrupted heap, that track carried a
            // garbage sample every 2048 frames: such an export says nothing of the plug-in and is
            // made again.
            if (attempt == exports || result.getNumSamples() != exportFrames || signalStart (result) >= 0)
                return result;

            std::cout << "Ardour's export " << attempt << " of " << exports << ": its dry track is not the check signal; again\n";
        }
    }

    /** The check signal through the render tool with the same settings, or others, in Ardour's blocks. */
    juce::AudioBuffer<float> rendered (const char* bundle, const juce::StringArray& settings = renderSettings)
    {
        const auto input = folder.getChildFile ("check-signal.wav");
        const auto output = folder.getChildFile ("rendered.wav");
        {
            juce::AudioBuffer<float> signal (2, exportFrames);

            for (int i = 0; i < exportFrames; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    signal.setSample (ch, i, checkSignal (i));

            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (
                wav.createWriterFor (input.createOutputStream().release(), sampleRateHz, 2, 32, {}, 0));
            EXPECT_NE (writer, nullptr);

            if (writer != nullptr)
                writer->writeFromAudioSampleBuffer (signal, 0, exportFrames);
        }

        juce::StringArray command { TARSEL_RENDER, "--plugin", bundle, "--block", juce::String (ardourBlockFrames) };

        for (const auto& setting : settings)
            command.addArray ({ "--set", setting });

        command.addArray ({ input.getFullPathName(), output.getFullPathName() });
        juce::ChildProcess render;
        EXPECT_TRUE (render.start (command));
        const auto text = render.readAllProcessOutput();
        EXPECT_TRUE (render.waitForProcessToFinish (60000));
        EXPECT_EQ (render.getExitCode(), 0u) << text;
        return readWav (output);
    }

    /** A snapshot of the session with the plug-in's makeup automated in the session file in
        sample time (Ardour's API adds automation in musical time, 12.5 samples apart at 120 bpm):
        the setting's value from the start, again one frame before the step, and the new value at
        it, in the units Ardour keeps for the format (a VST3 parameter's normalised value). Ardour
        keeps audio time in superclock ticks, at the rate the session file names.
    */
    void writeMakeupStep (const char* uniqueId, const juce::String& fromSnapshot, const juce::String& toSnapshot, bool normalised)
    {
        auto xml = juce::parseXML (session.getChildFile (fromSnapshot + ".ardour"));
        ASSERT_NE (xml, nullptr);
        auto* tempoMap = xml->getChildByName ("TempoMap");
        ASSERT_NE (tempoMap, nullptr);
        const auto ticksPerFrame = tempoMap->getStringAttribute ("superclocks-per-second").getLargeIntValue() / (juce::int64) sampleRateHz;
        ASSERT_GT (ticksPerFrame, 0);

        juce::XmlElement* plugin = nullptr;
        std::function<void (juce::XmlElement&)> find = [&] (juce::XmlElement& element) {
            for (auto* child : element.getChildIterator())
            {
                if (child->hasTagName ("Processor") && child->getStringAttribute ("unique-id") == uniqueId)
                    plugin = child;
                else if (plugin == nullptr)
                    find (*child);
            }
        };
        find (*xml);
        ASSERT_NE (plugin, nullptr);

        juce::String parameter;
        for (auto* control : plugin->getChildWithTagNameIterator ("Controllable"))
            if (control->getStringAttribute ("name").startsWith ("Makeup"))
                parameter = control->getStringAttribute ("parameter");
        ASSERT_TRUE (parameter.isNotEmpty());

        const auto value = [normalised] (double db) { return normalised ? (db + 12.0) / 36.0 : db; };
        const auto event = [&] (juce::int64 frame, double db) {
            return "a" + juce::String (frame * ticksPerFrame) + " " + juce::String (value (db), 17) + "\n";
        };

        auto* automation = plugin->getChildByName ("Automation");
        ASSERT_NE (automation, nullptr);
        auto* list = automation->getChildByAttribute ("automation-id", "parameter-" + parameter);
        ASSERT_NE (list, nullptr);
        list->setAttribute ("time-domain", "AudioTime");
        list->setAttribute ("interpolation-style", "Linear");
        list->setAttribute ("state", "Play");
        list->deleteAllChildElements();
        auto* events = list->createNewChildElement ("events");
        events->addTextElement (event (0, makeupBeforeDb) + event (makeupStepFrame - 1, makeupBeforeDb) + event (makeupStepFrame, makeupAfterDb));
        ASSERT_TRUE (xml->writeTo (session.getChildFile (toSnapshot + ".ardour")));
    }

    juce::File tool;
    juce::String ardour;  // "ardour7" or "ardour8"
    juce::File folder = juce::File::createTempFile ("ardour-check");
    juce::File home = folder.getChildFile ("home");
    juce::File session = folder.getChildFile ("session");
};

TEST_P (ArdourHost, ReloadsBypassesAndSoundsAsSetFromTheFirstSample)
{
    const auto& format = GetParam();

    if (juce::String (format.bundle) == TARSEL_BUNDLE)
    {
        ASSERT_NO_FATAL_FAILURE (indexVst3Bundle());
    }

    // What was set through Ardour's API, as the new session shows it and then the reloaded one.
    const auto identity = "Vorn Tarsel Opto <" + juce::String (format.uniqueId) + "> ";
    const auto bypassedSettings = identity + shownSettings + " Bypass=1";
    const auto compressingSettings = identity + shownSettings + " Bypass=0";
    const auto created = createSession (format);
    ASSERT_TRUE (created.done) << created.output;
    ASSERT_NO_FATAL_FAILURE (separateTheChannels());
    EXPECT_TRUE (created.output.contains ("saved: " + bypassedSettings)) << created.output;
    EXPECT_TRUE (created.output.contains ("saved compressing: " + compressingSettings)) << created.output;

    // Bypassed by its own switch, the plug-in gives back its input exactly, from the first frame.
    const auto bypassed = exported (format.uniqueId, "tarselcheck", "bypassed", bypassedSettings);
    ASSERT_EQ (bypassed.getNumSamples(), exportFrames);
    const auto bypassedDifferences = differences (bypassed, 0);
    EXPECT_EQ (bypassedDifferences.count, 0) << "frames " << bypassedDifferences.first << " to " << bypassedDifferences.last;

    // The dry channel is the check signal, exactly, from where it starts; before, the plug-in
    // heard silence and gave silence.
    const auto automated = exported (format.uniqueId, "compressing", "automated", compressingSettings, "automated");
    ASSERT_EQ (automated.getNumSamples(), exportFrames);
    const auto start = signalStart (automated);
    ASSERT_GE (start, 0) << "the export's dry channel is not the check signal";

    for (int i = 0; i < start; ++i)
        ASSERT_EQ (automated.getSample (0, i), 0.0f) << "at frame " << i;

    // Not bypassed, the plug-in's gain is the render tool's from the first sample it hears: the
    // settings sound from there, with no glide from other values. With Bypass automated off for a
    // second and on after it: compressed, then the input exactly.
    const auto soundsAsSet = [&] (const juce::AudioBuffer<float>& exportedAudio, const juce::StringArray& settings, const char* what) {
        SCOPED_TRACE (what);
        const auto signalFrom = signalStart (exportedAudio);
        ASSERT_GE (signalFrom, 0) << "the export's dry channel is not the check signal";
        const auto reference = rendered (format.bundle, settings);
        ASSERT_EQ (reference.getNumSamples(), exportFrames);
        const auto gains = compareGains (exportedAudio, signalFrom, reference, settingsOnlyFrames);
        EXPECT_GE (gains.framesCompared, settingsOnlyFrames - 1) << "frames where the dry signal is zero";
        EXPECT_LE (gains.largestRelativeDifference, gainTolerance) << "at the signal's frame " << gains.worstFrame;
        std::cout << format.name << ", " << what << ": the signal starts at the export's frame " << signalFrom
                  << "; largest relative gain difference to the render tool " << gains.largestRelativeDifference
                  << " at the signal's frame " << gains.worstFrame << "\n";

        EXPECT_GT (rmsDb (exportedAudio.getReadPointer (1, signalFrom), settingsOnlyFrames)
                       - rmsDb (exportedAudio.getReadPointer (0, signalFrom), settingsOnlyFrames),
                   compressedAtLeastDb);
        const auto automatedDifferences = differences (exportedAudio, signalFrom + bypassAutomatedFrom + crossfadeSettledFrames);
        EXPECT_EQ (automatedDifferences.count, 0) << "frames " << automatedDifferences.first << " to " << automatedDifferences.last;
    };

    soundsAsSet (automated, renderSettings, "the settings");

    // The LV2 bundle's factory presets are in Ardour's own preset list. Chosen there on the bypassed
    // session, "Vocal tarsel" sets its six values and leaves Bypass on; with Bypass then automated
    // as above, the export sounds as the render tool does with those values from the first sample.
    // (The VST3 module's presets are the editor's menu alone.)
    if (juce::String (format.bundle) == TARSEL_LV2_BUNDLE)
    {
        const auto withPreset = exported (format.uniqueId, "tarselcheck", "preset", bypassedSettings, "automated", 0, "Vocal tarsel",
                                          { "presets: Default|Gentle bus|Parallel weight|Vocal tarsel",
                                            "preset Vocal tarsel: " + identity + "Threshold=-22 Ratio=3 Attack=18 Release=450 Makeup=3 Mix=1 Bypass=1" });
        ASSERT_EQ (withPreset.getNumSamples(), exportFrames);
        soundsAsSet (withPreset, { "threshold=-22", "ratio=3", "attack=18", "release=450", "makeup=3", "mix=1", "bypass=0" }, "Vocal tarsel");
    }
}

// A makeup step automated at a sample of the timeline, inside a cycle, lands on that sample at every
// buffer size, in either format: until it the export's gain is the render tool's at the old
// makeup, from it on it differs, and once the glide has settled it is the render tool's at the new
// makeup. (Ardour sends a VST3 plug-in the points with their offsets in its cycle, and splits its
// cycle for an LV2 plug-in.)
TEST_P (ArdourHost, AMakeupStepLandsOnItsOwnSampleAtEveryBufferSize)
{
    const auto& format = GetParam();

    if (juce::String (format.bundle) == TARSEL_BUNDLE)
    {
        ASSERT_NO_FATAL_FAILURE (indexVst3Bundle());
    }

    const auto identity = "Vorn Tarsel Opto <" + juce::String (format.uniqueId) + "> ";
    const auto created = createSession (format);
    ASSERT_TRUE (created.done) << created.output;
    ASSERT_NO_FATAL_FAILURE (separateTheChannels());
    ASSERT_NO_FATAL_FAILURE (writeMakeupStep (format.uniqueId, "compressing", "makeup-step", juce::String (format.bundle) == TARSEL_BUNDLE));

    auto after = renderSettings;
    after.set (after.indexOf ("makeup=4.5"), "makeup=12");
    const auto before = rendered (format.bundle);
    const auto settled = rendered (format.bundle, after);

    for (const auto bufferSize : exportBufferSizes)
    {
        SCOPED_TRACE ("cycles of " + juce::String (bufferSize) + " frames");
        const auto name = "makeup-step-" + juce::String (bufferSize);
        const auto result = exported (format.uniqueId, "makeup-step", name, identity + shownSettings + " Bypass=0", "as-saved", bufferSize);
        ASSERT_EQ (result.getNumSamples(), exportFrames);
        const auto start = signalStart (result);
        ASSERT_GE (start, 0) << "the export's dry channel is not the check signal";

        // Up to the step's sample, the old makeup; at it, already another gain.
        const auto stepSoundsAt = firstDeparture (result, start, before, exportFrames - start, gainTolerance);
        EXPECT_EQ (stepSoundsAt, makeupStepFrame);

        // Once the glide has settled, the new makeup.
        const auto from = makeupStepFrame + makeupSettledFrames;
        const auto afterStep = compareGains (result, start, settled, exportFrames - start - from, from);
        EXPECT_GT (afterStep.framesCompared, 0);
        EXPECT_LE (afterStep.largestRelativeDifference, settledMakeupTolerance) << "at the signal's frame " << afterStep.worstFrame;
        std::cout << format.name << ", cycles of " << bufferSize << ": the step first sounds at the signal's frame "
                  << stepSoundsAt << "; after the glide, largest relative gain difference to the render tool "
                  << afterStep.largestRelativeDifference << "\n";
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, ArdourHost, ::testing::ValuesIn (formats), [] (const ::testing::TestParamInfo<Format>& test) { return std::string (test.param.name); });
