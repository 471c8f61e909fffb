// What an open editor costs the host: the editor opened through VST3 in a real window on a private
// Xvfb display while a host's audio thread runs at real-time pace, and the processor time of the
// host's message thread (which runs the plug-in's timer and painting) measured over a span.
#include <hostkit/PluginHost.h>
#include <windowrig/VirtualDisplay.h>
#include <windowrig/WindowRig.h>

#include <pthread.h>

#include <ctime>
#include <functional>
#include <iostream>
#include <thread>
#include <vector>

namespace
{
    constexpr const char* usage =
        "usage: tarsel-editor-window-bench [--seconds S] [--size WxH] [--scale X] [BUNDLE]\n"
        "\n"
        "Prints the message thread's processor time as a share of one core, each over S seconds\n"
        "(default 8): with no editor open and with the editor open at 880x384, 1100x480 and\n"
        "1650x720, without audio; then while an audio thread at real-time pace swings the meter,\n"
        "with no editor open, at those sizes, and at host scales 1.25, 1.5 and 2 (the editor's size\n"
        "in its own units, the window that many times larger). --size and --scale measure one view.\n";

    /** Runs a function on the message thread and returns when it is done. */
    void onMessageThread (std::function<void()> function)
    {
        juce::MessageManager::getInstance()->callFunctionOnMessageThread ([] (void* f) -> void* {
            (*static_cast<std::function<void()>*> (f))();
            return nullptr;
        },
                                                                          &function);
    }

    void waitMs (int milliseconds)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (milliseconds));
    }

    double cpuSeconds (clockid_t clock)
    {
        timespec t {};
        clock_gettime (clock, &t);
        return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
    }

    /** The message thread's share of one core over a span in which nothing else asks it for work. */
    double messageThreadShare (clockid_t messageThreadClock, double seconds)
    {
        const auto cpuBefore = cpuSeconds (messageThreadClock);
        const auto wallBefore = juce::Time::getMillisecondCounterHiRes();
        waitMs ((int) (seconds * 1000.0));
        const auto wallSeconds = (juce::Time::getMillisecondCounterHiRes() - wallBefore) / 1000.0;
        return (cpuSeconds (messageThreadClock) - cpuBefore) / wallSeconds;
    }
}

int main (int argc, char* argv[])
{
    /** The editor's size in its own units, and the host's scale: its window is that many times larger. */
    struct View
    {
        int width, height;
        float scale;
    };
    std::vector<View> views { { 880, 384, 1.0f }, { 1100, 480, 1.0f }, { 1650, 720, 1.0f } };
    std::vector<View> scaledViews { { 880, 384, 1.25f }, { 1100, 480, 1.5f }, { 1650, 720, 1.5f }, { 1100, 480, 2.0f }, { 1650, 720, 2.0f } };
    double seconds = 8.0;
    juce::File bundle (TARSEL_BUNDLE);

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);

        if (arg == "--seconds" && i + 1 < argc)
            seconds = juce::jmax (0.5, juce::String (argv[++i]).getDoubleValue());
        else if (arg == "--size" && i + 1 < argc)
        {
            const juce::String size (argv[++i]);
            const auto scale = views.size() == 1 ? views.front().scale : 1.0f;
            views = { { size.upToFirstOccurrenceOf ("x", false, false).getIntValue(),
                        size.fromFirstOccurrenceOf ("x", false, false).getIntValue(), scale } };
            scaledViews.clear();
        }
        else if (arg == "--scale" && i + 1 < argc)
        {
            const auto scale = (float) juce::String (argv[++i]).getDoubleValue();
            const auto size = views.size() == 1 ? views.front() : View { 1100, 480, 1.0f };
            views = { { size.width, size.height, juce::jlimit (0.5f, 4.0f, scale) } };
            scaledViews.clear();
        }
        else if (arg.startsWith ("-"))
        {
            std::cerr << usage;
            return arg == "--help" || arg == "-h" ? 0 : 2;
        }
        else
            bundle = juce::File::getCurrentWorkingDirectory().getChildFile (arg);
    }

    if (! windowrig::useVirtualDisplay())
    {
        std::cerr << "tarsel-editor-window-bench: Xvfb did not start\n";
        return 1;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    juce::String error;
    auto plugin = hostkit::loadVst3 (bundle, 48000.0, windowrig::PacedAudio::blockSize, error);

    if (plugin == nullptr)
    {
        std::cerr << "tarsel-editor-window-bench: " << error << "\n";
        return 1;
    }

    // This thread is the host's message thread: it runs JUCE's own loop, which sleeps until
    // something arrives, as a host's loop does (the window rig's runDispatchLoopUntil looks for work
    // every millisecond instead, which would be counted). The measurements run on a thread beside it
    // and hand the host's work to it.
    clockid_t messageThreadClock {};
    pthread_getcpuclockid (pthread_self(), &messageThreadClock);

    const auto percent = [] (double share) { return juce::String (100.0 * share, 1) + " %"; };

    /** Opens the editor at a size and host scale, waits until it shows, measures the message
        thread's share and closes the editor as windowrig::closeEditor does.
    */
    const auto withEditorOpen = [&] (View view) -> double {
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        std::unique_ptr<windowrig::HostWindow> window;
        onMessageThread ([&] { editor.reset (plugin->createEditorIfNeeded());
                               editor->setScaleFactor (view.scale);  // the host hands the plug-in its content scale
                               window = std::make_unique<windowrig::HostWindow> (*editor); });
        waitMs (300);
        onMessageThread ([&] { editor->setSize (juce::roundToInt ((float) view.width * view.scale),
                                                juce::roundToInt ((float) view.height * view.scale)); });

        const auto scale = (float) view.width * view.scale / 1100.0f;
        bool shown = false;

        for (int attempt = 0; attempt < 100 && ! shown; ++attempt)
        {
            waitMs (100);
            juce::Rectangle<int> area;
            onMessageThread ([&] { area = editor->getScreenBounds(); });
            shown = windowrig::showsFaceplate (windowrig::grabScreen (area), scale);
        }

        if (! shown)
        {
            std::cerr << "tarsel-editor-window-bench: the editor never showed at " << view.width << "x" << view.height
                      << ", scale " << view.scale << "\n";
            std::exit (1);
        }

        waitMs (1000);  // past the first paints and the window's set-up traffic
        const auto share = messageThreadShare (messageThreadClock, seconds);

        onMessageThread ([&] { window->clearContentComponent(); });
        waitMs (500);
        onMessageThread ([&] { editor.reset(); });
        waitMs (500);
        onMessageThread ([&] { window.reset(); });
        return share;
    };

    const auto describe = [] (View view) {
        return juce::String (view.width) + " x " + juce::String (view.height)
             + (view.scale == 1.0f ? juce::String() : " at " + juce::String (view.scale) + " (" + juce::String (juce::roundToInt ((float) view.width * view.scale)) + " x " + juce::String (juce::roundToInt ((float) view.height * view.scale)) + " pixels)");
    };

    std::thread measurements ([&] {
        std::cout << "| editor | audio | message thread, share of one core |\n|---|---|---:|\n";
        std::cout << "| closed | none | " << percent (messageThreadShare (messageThreadClock, seconds)) << " |\n"
                  << std::flush;

        for (const auto& view : views)
            std::cout << "| " << describe (view) << " | none | " << percent (withEditorOpen (view)) << " |\n"
                      << std::flush;

        std::unique_ptr<windowrig::PacedAudio> audio;
        onMessageThread ([&] { audio = std::make_unique<windowrig::PacedAudio> (*plugin); });
        std::cout << "| closed | paced | " << percent (messageThreadShare (messageThreadClock, seconds)) << " |\n"
                  << std::flush;

        for (const auto* list : { &views, &scaledViews })
            for (const auto& view : *list)
                std::cout << "| " << describe (view) << " | paced | " << percent (withEditorOpen (view)) << " |\n"
                          << std::flush;

        onMessageThread ([&] { audio.reset(); });
        juce::MessageManager::getInstance()->stopDispatchLoop();
    });

    juce::MessageManager::getInstance()->runDispatchLoop();
    measurements.join();
    return 0;
}
