// What an open editor costs the host: the editor opened through VST3 in a real window on a private
// Xvfb display while a host's audio thread runs at real-time pace, and the processor time of the
// host's message thread (which runs the plug-in's timer and painting) measured over a span.
#include <hostkit/PluginHost.h>
#include <windowrig/VirtualDisplay.h>
#include <windowrig/WindowRig.h>

#include <ctime>
#include <vector>
#include <iostream>

namespace
{
    constexpr const char* usage =
        "usage: tarsel-editor-window-bench [--seconds S] [--size WxH] [BUNDLE]\n"
        "\n"
        "Prints the message thread's processor time as a share of one core, each over S seconds\n"
        "(default 8): with no editor open and with the editor open at 1100x480, without audio; then\n"
        "while an audio thread at real-time pace swings the meter, with no editor open and with the\n"
        "editor open at 880x384, 1100x480 and 1650x720 (or only at the --size given).\n";

    double threadCpuSeconds()
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
    }

    /** The message thread's share of one core while the host's event loop runs for a span. */
    double messageThreadShare (double seconds)
    {
        const auto cpuBefore = threadCpuSeconds();
        const auto wallBefore = juce::Time::getMillisecondCounterHiRes();
        windowrig::pumpMessages ((int) (seconds * 1000.0));
        const auto wallSeconds = (juce::Time::getMillisecondCounterHiRes() - wallBefore) / 1000.0;
        return (threadCpuSeconds() - cpuBefore) / wallSeconds;
    }
}

int main (int argc, char* argv[])
{
    struct Size { int width, height; };
    std::vector<Size> sizes { { 880, 384 }, { 1100, 480 }, { 1650, 720 } };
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
            sizes = { { size.upToFirstOccurrenceOf ("x", false, false).getIntValue(),
                        size.fromFirstOccurrenceOf ("x", false, false).getIntValue() } };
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

    const auto percent = [] (double share) { return juce::String (100.0 * share, 1) + " %"; };

    /** Opens the editor at a size, waits until it shows, and measures the message thread's share. */
    const auto withEditorOpen = [&] (Size size) -> double
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        windowrig::HostWindow window (*editor);
        windowrig::pumpMessages (300);
        editor->setSize (size.width, size.height);

        const auto scale = (float) size.width / 1100.0f;

        if (! windowrig::showsFaceplate (windowrig::waitForFaceplate (*editor, scale), scale))
        {
            std::cerr << "tarsel-editor-window-bench: the editor never showed at " << size.width << "x" << size.height << "\n";
            std::exit (1);
        }

        windowrig::pumpMessages (1000);   // past the first paints and the window's set-up traffic
        const auto share = messageThreadShare (seconds);
        windowrig::closeEditor (window, editor);
        return share;
    };

    std::cout << "| editor | audio | message thread, share of one core |\n|---|---|---:|\n";
    std::cout << "| closed | none | " << percent (messageThreadShare (seconds)) << " |\n" << std::flush;

    for (const auto& size : sizes)
        std::cout << "| " << size.width << " x " << size.height << " | none | " << percent (withEditorOpen (size)) << " |\n" << std::flush;

    windowrig::PacedAudio audio (*plugin);
    std::cout << "| closed | paced | " << percent (messageThreadShare (seconds)) << " |\n" << std::flush;

    for (const auto& size : sizes)
        std::cout << "| " << size.width << " x " << size.height << " | paced | " << percent (withEditorOpen (size)) << " |\n" << std::flush;

    return 0;
}
