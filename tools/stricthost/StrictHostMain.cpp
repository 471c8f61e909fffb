// tarsel-strict-host: a VST3 host of our own that shows a plug-in's editor in a window of its own
// platform's kind and calls its view exactly in the order the SDK documents (iplugview.h), as
// Steinberg's reference editor host does, checking each answer: the window's size after each content
// scale, a drag of the editor's corner handle and of the window's bottom edge, both ways, and that
// the editor fills its window to the last row and column and is never drawn larger than it.
#include "StrictHost.h"

#include <hostkit/PluginHost.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
    // The defaults quoted here repeat those of Options in StrictHost.h by hand, so a change to
    // either needs the other.
    constexpr const char* usage =
        "usage: tarsel-strict-host --plugin BUNDLE [--scales S,S,...] [--handle-scale H] [--refuse]\n"
        "                          [--screenshots DIR]\n"
        "\n"
        "Opens the plug-in's editor in a window at the display's scale and calls its view in the\n"
        "order the VST3 SDK documents, checking its answers: the content scales S in turn (default\n"
        "1.25,1.5,2) and the display's scale again, then, at the content scale H (default: the\n"
        "display's), the editor's corner handle dragged larger, smaller and past the smallest size,\n"
        "and the window's bottom edge dragged down and up. The editor must open no larger than the\n"
        "screen allows (its work area less 16 pixels at the sides and 48 above and below), at the\n"
        "largest of its sizes that fits, never below its smallest. With --refuse the host keeps its\n"
        "window's size whatever the view asks, and never tells it a new size. Prints each step and\n"
        "exits with status 0 when every check held, 1 when one did not. DIR receives a screenshot\n"
        "of each step.\n";

    // Walks the arguments once, and a branch that takes a value steps i past it with ++i. Success
    // is judged by error being empty at the end, so the caller must pass in an empty string.
    bool parseOptions (const juce::StringArray& args, stricthost::Options& options, juce::String& error)
    {
        for (int i = 0; i < args.size(); ++i)
        {
            const auto& arg = args[i];
            // Only a look ahead: i stays put until a branch accepts the value. After the last
            // argument it is empty, so a trailing "--plugin" matches no branch and is reported as
            // unexpected.
            const auto value = i + 1 < args.size() ? args[i + 1] : juce::String();

            // getChildFile resolves a relative path against the working directory and takes an
            // absolute one as it is.
            if (arg == "--plugin" && value.isNotEmpty())
                options.plugin = juce::File::getCurrentWorkingDirectory().getChildFile (args[++i]);
            else if (arg == "--screenshots" && value.isNotEmpty())
                options.screenshots = juce::File::getCurrentWorkingDirectory().getChildFile (args[++i]);
            else if (arg == "--scales" && value.containsOnly ("0123456789.,") && value.isNotEmpty())
            {
                // The given list replaces the defaults rather than adding to them, and a second
                // --scales replaces the first.
                options.scales.clear();

                // Entries that are not above zero are dropped without an error: "2,0,1.5" leaves 2
                // and 1.5, in that order.
                for (const auto& scale : juce::StringArray::fromTokens (args[++i], ",", {}))
                    if (scale.getDoubleValue() > 0.0)
                        options.scales.push_back ((float) scale.getDoubleValue());
            }
            else if (arg == "--handle-scale" && value.getDoubleValue() > 0.0)
                options.handleScale = (float) args[++i].getDoubleValue();
            else if (arg == "--refuse")
                options.refuse = true;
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
}

class StrictHostApplication final : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "tarsel-strict-host"; }
    const juce::String getApplicationVersion() override { return "1"; }
    // Lets several runs work side by side; otherwise JUCE would pass a second run's command line
    // to the first and end the second.
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        juce::String error;
        const auto args = getCommandLineParameterArray();

        // The test for --help comes first and skips the parsing, so error stays empty; the lines
        // below rely on that to tell a request for help (status 0) from bad arguments (status 2).
        if (args.contains ("--help") || ! parseOptions (args, options, error))
        {
            std::cerr << (error.isEmpty() ? "" : "tarsel-strict-host: " + error + "\n") << usage;
            setApplicationReturnValue (error.isEmpty() ? 0 : 2);
            quit();
            return;
        }

        // The callback may use this because the application owns the session and drops it in
        // shutdown.
        session = std::make_unique<stricthost::Session> (options, [this] (bool allHeld) {
            setApplicationReturnValue (allHeld ? 0 : 1);
            quit();
        });

        // A failure to open ends the run with status 1, the same as a check that did not hold, but
        // with the reason on stderr.
        if (! session->open (hostkit::moduleBinaryOf (options.plugin), error))
        {
            std::cerr << "tarsel-strict-host: " << error << "\n";
            setApplicationReturnValue (1);
            quit();
        }
    }

    // Destroys the session here, while JUCE's message loop machinery still exists, rather than
    // with the application object.
    void shutdown() override { session = nullptr; }
    void systemRequestedQuit() override { quit(); }
    void anotherInstanceStarted (const juce::String&) override {}

private:
    // Declared before session, so it is destroyed after it.
    stricthost::Options options;
    std::unique_ptr<stricthost::Session> session;
};

START_JUCE_APPLICATION (StrictHostApplication)
