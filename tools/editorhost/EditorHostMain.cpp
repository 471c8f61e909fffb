// tarsel-editor-host: a plug-in's editor in a window of a host application of our own, as a DAW or
// a validator shows it (on Windows a per-monitor DPI-aware application, as they are), kept open for
// a while with its parameters moving, then photographed from the screen.
#include <hostkit/PluginHost.h>
#include <hostkit/ScreenGrab.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
    // Hosts one plug-in editor on JUCE's message thread, with a timer driving the session. The
    // command line fills an Options, initialise loads the plug-in, creates its editor and puts it
    // in a HostWindow, and from then on timerCallback counts ticks, moves parameters if asked and
    // takes the pictures. The tick count alone decides when the halfway picture, the report and
    // the exit happen. Both early failures and the normal end go through quit, so shutdown has to
    // cope with a session that never got a window.
    constexpr const char* usage =
        "usage: tarsel-editor-host --plugin BUNDLE [--seconds S] [--automate] [--screenshot OUT.png]\n"
        "\n"
        "Opens the plug-in's editor in a window and keeps it open for S seconds (default 3),\n"
        "moving every parameter but the last a little at every tick with --automate, as a\n"
        "validator's automation test does. Then prints the display's scale and the editor's size\n"
        "in the host's units and in the screen's pixels, writes what the screen shows in the\n"
        "editor's area to OUT.png, and halfway through to OUT-halfway.png (Windows only), and exits.\n";

    struct Options
    {
        // A default-constructed File stands for "not given" in both fields; photograph relies on
        // that to do nothing.
        juce::File plugin, screenshot;
        double seconds = 3.0;
        bool automate = false;
    };

    bool parseOptions (const juce::StringArray& args, Options& options, juce::String& error)
    {
        // Options that take a value advance i themselves with ++i, so the loop's own step then
        // lands on the next option.
        for (int i = 0; i < args.size(); ++i)
        {
            const auto& arg = args[i];
            // Only a look ahead: i moves when a branch accepts the value. An option at the end
            // without its value therefore matches no branch and is reported as unexpected.
            const auto value = i + 1 < args.size() ? args[i + 1] : juce::String();

            if (arg == "--plugin" && value.isNotEmpty())
                options.plugin = juce::File::getCurrentWorkingDirectory().getChildFile (args[++i]);
            else if (arg == "--screenshot" && value.isNotEmpty())
                options.screenshot = juce::File::getCurrentWorkingDirectory().getChildFile (args[++i]);
            else if (arg == "--seconds" && value.containsOnly ("0123456789.") && value.isNotEmpty())
                options.seconds = args[++i].getDoubleValue();
            else if (arg == "--automate")
                options.automate = true;
            else
            {
                error = "unexpected argument " + arg;
                return false;
            }
        }

        if (options.plugin == juce::File())
            error = "no --plugin given";

        return error.isEmpty();
    }

    /** The host's window around the editor, with the platform's own frame. */
    struct HostWindow final : juce::DocumentWindow
    {
        explicit HostWindow (juce::AudioProcessorEditor& editor)
            : juce::DocumentWindow ("Vorn Tarsel Opto", juce::Colours::black, 0)
        {
            setUsingNativeTitleBar (true);
            // The window sizes itself to the editor but does not own it; the application keeps
            // ownership and deletes the editor separately.
            setContentNonOwned (&editor, true);
            setTopLeftPosition (40, 40);
            setVisible (true);
        }
    };
}

class EditorHostApplication final : public juce::JUCEApplication,
                                    private juce::Timer
{
public:
    const juce::String getApplicationName() override { return "tarsel-editor-host"; }
    const juce::String getApplicationVersion() override { return "1"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        juce::String error;
        const auto args = getCommandLineParameterArray();

        // With --help the parser is not run, so error stays empty, and that empty error is what
        // selects the bare usage text and exit code 0 below.
        if (args.contains ("--help") || ! parseOptions (args, options, error))
        {
            std::cerr << (error.isEmpty() ? "" : "tarsel-editor-host: " + error + "\n") << usage;
            setApplicationReturnValue (error.isEmpty() ? 0 : 2);
            quit();
            return;
        }

        plugin = hostkit::loadPlugin (options.plugin, 48000.0, 512, error);

        if (plugin == nullptr)
        {
            std::cerr << "tarsel-editor-host: " << error << "\n";
            setApplicationReturnValue (1);
            quit();
            return;
        }

        // The call hands over a raw pointer that the caller must delete, hence the unique_ptr.
        editor.reset (plugin->createEditorIfNeeded());

        if (editor == nullptr)
        {
            std::cerr << "tarsel-editor-host: the plug-in has no editor\n";
            setApplicationReturnValue (1);
            quit();
            return;
        }

        window = std::make_unique<HostWindow> (*editor);
        startTimer (tickMs);
    }

    // Teardown runs from the user of an object to the object: the timer first, because its
    // callback uses the plug-in and the editor, then the window's reference to the editor, the
    // window, the editor, and last the plug-in that the editor belongs to.
    void shutdown() override
    {
        stopTimer();

        if (window != nullptr)
            window->clearContentComponent();

        window = nullptr;
        editor = nullptr;
        plugin = nullptr;
    }

    void systemRequestedQuit() override { quit(); }
    void anotherInstanceStarted (const juce::String&) override {}

private:
    void timerCallback() override
    {
        ++ticks;

        // Each value swings between 0.1 and 0.9 of the normalised range, and the parameter's index
        // shifts the phase so that they don't move in step. At tick 1, parameter 0 gets 0.5 + 0.4
        // * sin(0.2), about 0.58.
        if (options.automate)
            for (auto* parameter : plugin->getParameters())
                if (parameter != plugin->getParameters().getLast())
                    parameter->setValueNotifyingHost (0.5f + 0.4f * std::sin ((float) ticks * 0.2f + (float) parameter->getParameterIndex()));

        // The default 3 s gives 3000 / 50 = 60 ticks, with the halfway picture at tick 30. The
        // minimum of 2 keeps tick 1 for the halfway picture and tick 2 for the end, even with
        // --seconds 0.
        const auto lastTick = juce::jmax (2, (int) (options.seconds * 1000.0) / tickMs);

        if (ticks == lastTick / 2)
            photograph (options.screenshot.getSiblingFile (options.screenshot.getFileNameWithoutExtension() + "-halfway.png"));

        if (ticks < lastTick)
            return;

        // Stopped before the slower work below, so that no further tick can follow the last one
        // while the application is quitting.
        stopTimer();
        report();
        photograph (options.screenshot);
        quit();
    }

    juce::Rectangle<int> editorPixels() const
    {
        // The editor's bounds are in logical units, while grabScreen expects physical pixels; on a
        // display scaled to 150% the two differ by a factor of 1.5.
        return juce::Desktop::getInstance().getDisplays().logicalToPhysical (editor->getScreenBounds());
    }

    void report()
    {
        const auto area = editor->getScreenBounds();
        const auto pixels = editorPixels();
        const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (area);

        std::cout << "display scale " << (display != nullptr ? display->scale : 1.0) << "\n"
                  << "editor " << area.getWidth() << "x" << area.getHeight() << " host units, "
                  << pixels.getWidth() << "x" << pixels.getHeight() << " pixels at " << pixels.getX() << "," << pixels.getY() << "\n";
    }

    void photograph (const juce::File& file)
    {
        // Tests the option and not the file passed in, because the halfway name is built by adding
        // a suffix and is not empty even when no screenshot was asked for.
        if (options.screenshot == juce::File())
            return;

        const auto shot = hostkit::grabScreen (editorPixels());
        // A FileOutputStream opens an existing file at its end, so an old picture has to go first
        // or the new one would be appended to it.
        file.deleteFile();
        juce::FileOutputStream out (file);

        if (! shot.isValid() || ! out.openedOk() || ! juce::PNGImageFormat().writeImageToStream (shot, out))
        {
            std::cerr << "tarsel-editor-host: no screenshot written to " << file.getFullPathName() << "\n";
            // A failed picture only sets the exit code; the session carries on to its normal end.
            setApplicationReturnValue (1);
        }
    }

    static constexpr int tickMs = 50;
    Options options;
    // Declared in order of dependence, so that the members' reverse destruction also takes the
    // window before the editor and the editor before the plug-in.
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<HostWindow> window;
    int ticks = 0;
};

START_JUCE_APPLICATION (EditorHostApplication)
