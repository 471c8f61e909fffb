// What opening costs a host: the editor's first and later openings through either format's built
// bundle in a real window on a private Xvfb display, and the first and later VST3 instances, each
// in fresh processes, as medians over several runs.
#include <hostkit/PluginHost.h>
#include <rawvst3/RawVst3.h>
#include <windowrig/VirtualDisplay.h>
#include <windowrig/WindowRig.h>

#include <sys/resource.h>
#include <unistd.h>
#include <valgrind/callgrind.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace
{
    // Runs as two kinds of process. Started plainly, the program launches copies of itself with
    // --once, parses the "what key=value" lines they print and shows medians in a Markdown table.
    // Started with --once, it takes one set of measurements and prints such lines, so caches and
    // loaded libraries of one run don't carry over within the process to the next. In the editor
    // mode the main thread runs the message loop while a second thread opens editors, polls the
    // screen and reads the clocks. In the instances mode each step is timed in turn on the main
    // thread.
    constexpr const char* usageText =
        "usage: tarsel-open-bench editor vst3|lv2 [--runs N] [--openings M] [BUNDLE]\n"
        "       tarsel-open-bench instances raw|juce [--runs N] [--count M] [--no-host-display] [BUNDLE]\n"
        "\n"
        "Each run is a fresh process of this program; the tables give the medians over N runs\n"
        "(default 5).\n"
        "\n"
        "editor: the built bundle (or BUNDLE) through JUCE's hosting, its editor opened M times\n"
        "(default 2) in a window on a private Xvfb display beside a host window of the host's own.\n"
        "Per opening, until the faceplate is on the screen: the process's processor time (every\n"
        "thread, user and system; the screen grabs that look for the faceplate left out), the\n"
        "host's message thread's part of it, the LV2 plug-in's own message thread's, and the wall\n"
        "time; the growth of the resident size when the faceplate shows and 4 s later, the\n"
        "framework's unused window images let go, and of the peak resident size.\n"
        "\n"
        "instances: M instances (default 4) of the built VST3 module (or BUNDLE), created one after\n"
        "another and kept, each timed on the wall and in the process's processor time: raw through\n"
        "the bare VST3 interfaces (the module loaded and its factory fetched first), juce through\n"
        "JUCE's VST3 hosting (its scan of the module first). The host holds a connection to the\n"
        "display, as any DAW with a window does; --no-host-display leaves the display without one.\n"
        "\n"
        "Under callgrind, the module's loading and each instance are dumped apart (\"module\",\n"
        "\"instance-N\").\n";

    double processCpuMs()
    {
        // RUSAGE_SELF sums the whole process, threads that have already ended included. User and
        // system time are added: 1 s of user time and 250000 µs of system time give 1000 + 250 =
        // 1250 ms.
        rusage used {};
        getrusage (RUSAGE_SELF, &used);
        return 1.0e3 * (double) (used.ru_utime.tv_sec + used.ru_stime.tv_sec)
             + 1.0e-3 * (double) (used.ru_utime.tv_usec + used.ru_stime.tv_usec);
    }

    double threadCpuMs (clockid_t clock = CLOCK_THREAD_CPUTIME_ID)
    {
        // By default this reads the calling thread's own clock. A clock id from
        // pthread_getcpuclockid lets one thread read another's time, which is how the measuring
        // thread follows the message thread.
        timespec t {};
        clock_gettime (clock, &t);
        return 1.0e3 * (double) t.tv_sec + 1.0e-6 * (double) t.tv_nsec;
    }

    double wallMs()
    {
        // The steady clock can't jump when the system time is set. Its starting point is
        // arbitrary, so just differences between two readings mean anything.
        return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    /** A field of /proc/self/status in KiB ("VmRSS", "VmHWM"). */
    double statusKiB (const std::string& field)
    {
        // Opened afresh on each call, because the kernel writes the contents when the file is
        // read.
        std::ifstream status ("/proc/self/status");

        // The colon is part of the match, so a longer field name that begins the same way isn't
        // taken. For "VmRSS:   51200 kB", stod skips the blanks, reads 51200 and stops before the
        // unit.
        for (std::string line; std::getline (status, line);)
            if (line.rfind (field + ":", 0) == 0)
                return std::stod (line.substr (field.size() + 1));

        // A field that isn't found counts as 0.
        return 0.0;
    }

    /** The processor time in ms of this process's threads of a name, as the scheduler counts it. */
    double threadsCpuMs (const juce::String& name)
    {
        double ns = 0.0;

        // Each directory under /proc/self/task is one live thread; comm holds its name with a line
        // end, hence the trim, and the first number in schedstat is its time on a processor in
        // nanoseconds. Linux cuts thread names to 15 characters, and "Tarsel messages" has exactly
        // 15, so a longer name here would never match. A thread that has ended drops out of the
        // sum.
        for (const auto& task : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*", juce::File::findDirectories))
            if (task.getFile().getChildFile ("comm").loadFileAsString().trim() == name)
                ns += task.getFile().getChildFile ("schedstat").loadFileAsString().upToFirstOccurrenceOf (" ", false, false).getDoubleValue();

        return 1.0e-6 * ns;
    }

    // The LV2 plug-in's own message thread, by the name it gives itself.
    constexpr const char* lv2MessageThreadName = "Tarsel messages";

    void waitMs (int milliseconds)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (milliseconds));
    }

    /** Runs a function on the message thread and returns when it is done. */
    void onMessageThread (std::function<void()> function)
    {
        // The call blocks until the message thread has run the function, which is why passing the
        // address of a local and capturing the caller's locals by reference both work. It needs
        // the dispatch loop to be running, or the caller waits without end.
        juce::MessageManager::getInstance()->callFunctionOnMessageThread ([] (void* f) -> void* {
            (*static_cast<std::function<void()>*> (f))();
            return nullptr;
        },
                                                                          &function);
    }

    bool showsFaceplate (juce::Rectangle<int> area)
    {
        // The emptiness test comes first so that no grab is tried while the editor has no area on
        // the screen. The scale 1.0 means that the faceplate is looked for at its unscaled size.
        return ! area.isEmpty() && windowrig::showsFaceplate (windowrig::grabScreen (area), 1.0f);
    }

    /** One run's figure as a line the parent process reads: "what key=value key=value". */
    void report (const juce::String& what, const std::vector<std::pair<const char*, double>>& figures)
    {
        // The name may contain spaces, as in "opening 1", but must not contain "=": the parent
        // tells name from figures by that sign.
        std::cout << what;

        for (const auto& [key, value] : figures)
            std::cout << " " << key << "=" << value;

        // Flushed at once, so a finished step's line is out even if a later step brings the
        // process down.
        std::cout << std::endl;
    }

    //==============================================================================================
    int openEditorOnce (const juce::File& bundle, int openings)
    {
        // The display has to be up before JUCE and the plug-in are started, since both connect to
        // one.
        if (! windowrig::useVirtualDisplay())
        {
            std::cerr << "tarsel-open-bench: Xvfb did not start\n";
            return 1;
        }

        juce::ScopedJuceInitialiser_GUI juce;
        juce::String error;
        auto plugin = hostkit::loadPlugin (bundle, 48000.0, windowrig::PacedAudio::blockSize, error);

        if (plugin == nullptr)
        {
            std::cerr << "tarsel-open-bench: " << error << "\n";
            return 1;
        }

        plugin->prepareToPlay (48000.0, windowrig::PacedAudio::blockSize);

        // A DAW's own window is on the screen before any plug-in's: what the host's framework
        // spends on its first window is not the opening's.
        juce::DocumentWindow hostsWindow ("Host", juce::Colours::darkgrey, juce::DocumentWindow::allButtons);
        hostsWindow.setBounds (1300, 20, 400, 300);
        hostsWindow.setVisible (true);

        // Taken on this thread, which is about to run the message loop, so that the measuring
        // thread can read its processor time from outside.
        clockid_t messageThreadClock {};
        pthread_getcpuclockid (pthread_self(), &messageThreadClock);
        // Written by the measuring thread and read here after join, so it needs no atomic.
        auto failed = false;

        // This thread is the host's message thread and runs JUCE's own blocking loop, as a host's
        // does; the measurements run beside it and hand the host's work to it.
        std::thread measurements ([&] {
            // Lets the host window's own set-up finish before the first baseline is read.
            waitMs (500);

            for (int opening = 1; opening <= openings && ! failed; ++opening)
            {
                // Baselines for the differences below. They are read again for each opening, so
                // what an earlier opening left resident counts as part of the starting level and
                // not as growth.
                const auto rssBefore = statusKiB ("VmRSS"), peakBefore = statusKiB ("VmHWM");
                const auto ownBefore = threadCpuMs(), hostBefore = threadCpuMs (messageThreadClock);
                const auto pluginBefore = threadsCpuMs (lv2MessageThreadName);
                const auto cpuBefore = processCpuMs(), wallBefore = wallMs();

                std::unique_ptr<juce::AudioProcessorEditor> editor;
                std::unique_ptr<windowrig::HostWindow> window;
                // The editor and its window are made on the message thread, as JUCE requires of
                // components. If the plug-in returns no editor, no window is made, the polling
                // loop is skipped and the opening counts as failed.
                onMessageThread ([&] {
                    editor.reset (plugin->createEditorIfNeeded());

                    if (editor != nullptr)
                        window = std::make_unique<windowrig::HostWindow> (*editor);
                });

                auto shown = false;

                // Gives up after 4000 tries, at least 20 s of waiting. The wall time is therefore
                // as coarse as one round of polling: the 5 ms pause, the trip to the message
                // thread and the grab.
                for (int attempt = 0; attempt < 4000 && ! shown && editor != nullptr; ++attempt)
                {
                    waitMs (5);
                    juce::Rectangle<int> area;
                    onMessageThread ([&] { area = editor->getScreenBounds(); });
                    shown = showsFaceplate (area);
                }

                const auto wall = wallMs() - wallBefore;
                // This thread's own time, spent mostly on grabbing and examining the screen, is
                // taken out of the process's. If the process used 400 ms and this thread 150 ms,
                // the opening is charged 250 ms.
                const auto cpu = processCpuMs() - cpuBefore - (threadCpuMs() - ownBefore);
                const auto hostCpu = threadCpuMs (messageThreadClock) - hostBefore;
                // Stays 0 when no thread bears the name, so the figure has a meaning for LV2
                // alone; openEditor prints a dash for VST3.
                const auto pluginCpu = threadsCpuMs (lv2MessageThreadName) - pluginBefore;
                // VmHWM is a high-water mark and does not fall when memory is freed. A later
                // opening that stays below the earlier peak shows a growth of 0.
                const auto rss = statusKiB ("VmRSS") - rssBefore, peak = statusKiB ("VmHWM") - peakBefore;

                if (! shown)
                {
                    // The flag ends the loop after this round. The closing steps below still run,
                    // so the editor and window are taken down on the message thread in this case
                    // too.
                    std::cerr << "tarsel-open-bench: the editor never showed\n";
                    failed = true;
                }

                waitMs (4000);
                // Measured from the same baseline as rss, so the two figures differ by what was
                // let go or added during the wait.
                const auto rssLater = statusKiB ("VmRSS") - rssBefore;

                // The keys must match those that openEditor looks up. The sizes were read in KiB
                // and leave here in MiB, so 5120 becomes 5.
                report ("opening " + juce::String (opening), { { "cpu", cpu }, { "host", hostCpu }, { "plugin", pluginCpu }, { "wall", wall }, { "rss", rss / 1024.0 }, { "later", rssLater / 1024.0 }, { "peak", peak / 1024.0 } });

                // Closed as a careful host does (windowrig::closeEditor), between the openings.
                onMessageThread ([&] { if (window != nullptr) window->clearContentComponent(); });
                // The window gives up the editor first, then the editor goes, then the window. The
                // pauses between let the message loop deal with what each step sets off before the
                // next one, and before the next opening's baselines.
                waitMs (300);
                onMessageThread ([&] { editor.reset(); });
                waitMs (300);
                onMessageThread ([&] { window.reset(); });
                waitMs (300);
            }

            // Reached after a failure as well; without it runDispatchLoop below would not return
            // and the process would hang.
            juce::MessageManager::getInstance()->stopDispatchLoop();
        });

        juce::MessageManager::getInstance()->runDispatchLoop();
        // The thread's lambda holds references to this function's locals, so it must have ended
        // before they go out of scope and before the plug-in's resources are released.
        measurements.join();
        plugin->releaseResources();
        return failed ? 1 : 0;
    }

    //==============================================================================================
    /** Times one step of making instances, dumped apart under callgrind. */
    template <typename Step>
    bool timed (const juce::String& what, Step&& step)
    {
        // Clears the counters so that the dump after the step covers that step and not what ran
        // before it. Outside Valgrind these macros have no effect.
        CALLGRIND_ZERO_STATS;
        const auto wall = wallMs(), cpu = processCpuMs();
        const auto ok = step();
        // Both differences are taken before the dump, so writing it is not timed.
        const auto wallTaken = wallMs() - wall, cpuTaken = processCpuMs() - cpu;
        // "instance 2" becomes "instance-2", a dump name without spaces.
        CALLGRIND_DUMP_STATS_AT (what.replaceCharacter (' ', '-').toRawUTF8());

        if (! ok)
        {
            // A failed step prints no figures, and its false result stops the callers' loops and
            // turns into exit code 1, on which the parent gives up.
            std::cerr << "tarsel-open-bench: " << what << " failed\n";
            return false;
        }

        report (what, { { "wall", wallTaken }, { "cpu", cpuTaken } });
        return true;
    }

    int instancesOnce (const juce::String& host, const juce::File& bundle, int count, bool hostDisplay)
    {
        // Comes first because the host's connection and the module both need a display to connect
        // to.
        if (! windowrig::useVirtualDisplay())
        {
            std::cerr << "tarsel-open-bench: Xvfb did not start\n";
            return 1;
        }

        // A DAW's windows keep it connected to the display. Without any client, the X server resets
        // when the module's last connection closes, and the next one waits while it starts again.
        auto* hostsConnection = hostDisplay ? XOpenDisplay (nullptr) : nullptr;
        const auto path = bundle.getFullPathName().toStdString();
        auto ok = true;

        if (host == "raw")
        {
            // Declared before the instances, so it is destroyed after them and the module outlives
            // what was made from it.
            std::unique_ptr<rawvst3::Module> module;
            std::vector<std::unique_ptr<rawvst3::Instance>> instances;
            ok = timed ("module", [&] { module = std::make_unique<rawvst3::Module> (path); return module->factory != nullptr; });

            for (int i = 1; i <= count && ok; ++i)
                ok = timed ("instance " + juce::String (i), [&] {
                    // Kept in the vector, so each later instance is created while the earlier ones
                    // are still alive.
                    instances.push_back (std::make_unique<rawvst3::Instance> (path, 48000.0, 512));
                    return instances.back()->ready;
                });
        }
        else
        {
            // Set up in this branch alone, so the raw measurements run without the host itself
            // starting JUCE's message system.
            juce::ScopedJuceInitialiser_GUI juce;
            juce::VST3PluginFormat format;
            juce::OwnedArray<juce::PluginDescription> types;
            std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;
            // The scan also supplies the description the instances are created from. An empty
            // result fails the step, so the loop below never dereferences a missing first entry.
            ok = timed ("module", [&] { format.findAllTypesForFile (types, bundle.getFullPathName()); return ! types.isEmpty(); });

            for (int i = 1; i <= count && ok; ++i)
                ok = timed ("instance " + juce::String (i), [&] {
                    juce::String error;
                    instances.push_back (format.createInstanceFromDescription (*types.getFirst(), 48000.0, 512, error));
                    return instances.back() != nullptr;
                });
        }

        // Closed after the branches above have destroyed their instances, so the server keeps a
        // client throughout the module's life. The pointer is null with --no-host-display or if no
        // connection could be made.
        if (hostsConnection != nullptr)
            XCloseDisplay (hostsConnection);

        return ok ? 0 : 1;
    }

    //==============================================================================================
    double median (std::vector<double> values)
    {
        if (values.empty())
            return 0.0;

        // Sorts the function's own copy, which leaves the caller's figures in the order they came.
        std::sort (values.begin(), values.end());
        const auto middle = values.size() / 2;
        // For 3, 1, 2 the middle index is 1 and the result 2. For 4, 1, 3, 2 it is 2, and the mean
        // of the sorted values 2 and 3 gives 2.5.
        return values.size() % 2 == 1 ? values[middle] : 0.5 * (values[middle - 1] + values[middle]);
    }

    /** Runs this program once per run with the arguments and --once, and collects every run's
        figures by what they measure and their key.
    */
    std::map<juce::String, std::map<juce::String, std::vector<double>>> runs (int numRuns, const juce::StringArray& args)
    {
        std::map<juce::String, std::map<juce::String, std::vector<double>>> figures;
        const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();

        for (int run = 0; run < numRuns; ++run)
        {
            juce::ChildProcess child;
            juce::StringArray command (self);
            command.addArray (args);
            // Marks the copy as a measuring process; without it the child would start children of
            // its own.
            command.add ("--once");

            if (! child.start (command, juce::ChildProcess::wantStdOut))
            {
                std::cerr << "tarsel-open-bench: could not run " << self << "\n";
                std::exit (1);
            }

            // Reads until the child closes its output. Doing this before waiting for its end keeps
            // a child with much to print from blocking on a full pipe.
            const auto output = child.readAllProcessOutput();

            if (child.waitForProcessToFinish (600000) && child.getExitCode() != 0)
            {
                std::cerr << "tarsel-open-bench: a run failed:\n"
                          << output << "\n";
                // One failed run ends the whole program, so the tables never give medians over
                // fewer runs than were asked for because of a reported failure.
                std::exit (1);
            }

            for (const auto& line : juce::StringArray::fromLines (output))
            {
                const auto words = juce::StringArray::fromTokens (line, " ", "");
                juce::String what;

                // Words without "=" are joined into the name, and each one with "=" is filed under
                // the name so far. "opening 1 cpu=250.5 host=90" adds 250.5 to figures["opening
                // 1"]["cpu"] and 90 to figures["opening 1"]["host"]. A line with no "=" adds
                // nothing.
                for (const auto& word : words)
                {
                    if (! word.containsChar ('='))
                        what << (what.isEmpty() ? "" : " ") << word;
                    else
                        figures[what][word.upToFirstOccurrenceOf ("=", false, false)].push_back (word.fromFirstOccurrenceOf ("=", false, false).getDoubleValue());
                }
            }
        }

        return figures;
    }

    juce::String cell (const std::vector<double>& values, int decimals, const char* unit)
    {
        return juce::String (median (values), decimals) + unit;
    }

    /** A growth with its sign. */
    juce::String growth (const std::vector<double>& values)
    {
        // The number brings its own minus, so just the plus is added: 3.25 becomes "+3.25 MiB" and
        // -0.5 becomes "-0.50 MiB".
        return (median (values) >= 0.0 ? "+" : "") + cell (values, 2, " MiB");
    }

    int openEditor (const juce::StringArray& args, int numRuns, int openings)
    {
        // The children do the measuring; openings here only sets how many rows are looked up, and
        // the same number reaches them through args.
        const auto figures = runs (numRuns, args);
        std::cout << "| opening | processor time | of which the host's message thread | the LV2 plug-in's message thread | wall time | resident growth | 4 s later | peak growth |\n"
                  << "|---|---:|---:|---:|---:|---:|---:|---:|\n";

        for (int opening = 1; opening <= openings; ++opening)
        {
            const auto found = figures.find ("opening " + juce::String (opening));

            if (found == figures.end())
                continue;

            const auto& f = found->second;
            // Each cell is a median of its own, so the figures in one row need not come from the
            // same run.
            std::cout << "| " << (opening == 1 ? "first" : opening == 2 ? "second"
                                                                        : juce::String (opening).toRawUTF8())
                      << " | "
                      << cell (f.at ("cpu"), 1, " ms") << " | " << cell (f.at ("host"), 1, " ms") << " | "
                      << (args[1] == "lv2" ? cell (f.at ("plugin"), 1, " ms") : juce::String ("-")) << " | " << cell (f.at ("wall"), 1, " ms") << " | " << growth (f.at ("rss")) << " | " << growth (f.at ("later"))
                      << " | " << growth (f.at ("peak")) << " |\n";
        }

        return 0;
    }

    int instances (const juce::StringArray& args, int numRuns, int count)
    {
        auto figures = runs (numRuns, args);
        std::map<juce::String, std::vector<double>> later;

        // Pools the instances from the second on over all runs into one set per key. With 5 runs
        // and a count of 4, the median is taken over 3 × 5 = 15 values.
        for (int i = 2; i <= count; ++i)
            for (const auto* key : { "wall", "cpu" })
                for (auto value : figures["instance " + juce::String (i)][key])
                    later[key].push_back (value);

        // The map is passed as non-const because operator[] adds a missing key, whose empty list
        // then prints as 0.00 ms.
        const auto row = [] (const char* what, std::map<juce::String, std::vector<double>>& f) {
            std::cout << "| " << what << " | " << cell (f["wall"], 2, " ms") << " | " << cell (f["cpu"], 2, " ms") << " |\n";
        };

        std::cout << "| step | wall time | processor time |\n|---|---:|---:|\n";
        row (args[1] == "raw" ? "module loaded, factory fetched" : "module scanned by the host", figures["module"]);
        row ("first instance", figures["instance 1"]);

        // With a count of 1 there are no later instances, and the row would show zeros that nobody
        // measured.
        if (count > 1)
            row ("each later instance", later);

        return 0;
    }
}

int main (int argc, char* argv[])
{
    juce::StringArray args (argv + 1, argc - 1);
    // Reads an option and removes it with its value from args, so that the mode and format end up
    // at indexes 0 and 1 wherever the options stood. Values below 1 become 1, and so does text
    // that isn't a number; an option with nothing after it gives the fallback.
    const auto option = [&] (const char* name, int fallback) {
        const auto at = args.indexOf (name);
        const auto value = at >= 0 && at + 1 < args.size() ? juce::jmax (1, args[at + 1].getIntValue()) : fallback;

        if (at >= 0)
            args.removeRange (at, 2);

        return value;
    };

    const auto numRuns = option ("--runs", 5);
    const auto openings = option ("--openings", 2);
    const auto count = option ("--count", 4);
    const auto once = args.contains ("--once");
    // Removed before the checks on position below; runs adds it again for the children.
    args.removeString ("--once");
    // Left in args on purpose for the children: it is forwarded with the rest, and bundleOr passes
    // over it because of its dashes.
    const auto hostDisplay = ! args.contains ("--no-host-display");
    // The openings and count were taken out of args above, so they are put back with their final
    // values. The number of runs is not passed on, since a child does a single run.
    const auto forwarded = [&] {
        juce::StringArray a (args);
        a.addArray (juce::StringArray { "--openings", juce::String (openings), "--count", juce::String (count) });
        return a;
    }();

    const auto bundleOr = [&] (const char* builtBundle) {
        // Starts after the mode and format; the first remaining argument without leading dashes is
        // the bundle. A relative path is resolved against the working directory, and an absolute
        // one is used as it is.
        for (int i = 2; i < args.size(); ++i)
            if (! args[i].startsWith ("--"))
                return juce::File::getCurrentWorkingDirectory().getChildFile (args[i]);

        return juce::File (builtBundle);
    };

    if (args.size() >= 2 && args[0] == "editor" && (args[1] == "vst3" || args[1] == "lv2"))
    {
        const auto bundle = bundleOr (args[1] == "lv2" ? TARSEL_LV2_BUNDLE : TARSEL_BUNDLE);
        // The child measures the bundle found here, while the parent passes the arguments on and
        // each child works out the same bundle from them.
        return once ? openEditorOnce (bundle, openings) : openEditor (forwarded, numRuns, openings);
    }

    if (args.size() >= 2 && args[0] == "instances" && (args[1] == "raw" || args[1] == "juce"))
        return once ? instancesOnce (args[1], bundleOr (TARSEL_BUNDLE), count, hostDisplay) : instances (forwarded, numRuns, count);

    std::cerr << usageText;
    // The usage text goes to stderr either way, but asking for it counts as success and a command
    // line that fits no mode ends with 2.
    return args.contains ("--help") ? 0 : 2;
}
