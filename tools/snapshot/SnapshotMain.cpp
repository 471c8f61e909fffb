// tarsel-snapshot: renders the plug-in's editor in-process to a PNG at a chosen size and with chosen
// meter readings, with no display, so anyone can look at the faceplate.
#include <processor/PresetFile.h>
#include <processor/Tarsel.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
    // Printed to stdout with exit code 0 for a help request, and to stderr after the error message
    // with exit code 2 for a bad command line. The default size quoted here repeats the initial
    // values in Options, so the two must change together.
    constexpr const char* usage =
        "usage: tarsel-snapshot [--size WxH] [--preset FILE] [--gain-reduction DB] [--input-peak P] [--output-peak P] OUT.png\n"
        "\n"
        "Renders the editor of a fresh processor at its default settings, or at those of a preset\n"
        "file (the knobs' texts and the preset menu with them). The size is corrected to\n"
        "the editor's limits and aspect ratio as a host's request would be (default 1100x480). The\n"
        "gain reduction is in dB (the needle settles on it); the peaks are linear, 1.0 = full scale.\n";

    // Enough timer ticks for the eased needle to settle on the reading: 0.8^150 is below 1e-14.
    constexpr int settlingTicks = 150;

    // Holds the parsed command line. The initial values stand for options not given, so meters
    // left unset read zero.
    struct Options
    {
        int width = 1100, height = 480;
        float gainReductionDb = 0.0f, inputPeak = 0.0f, outputPeak = 0.0f;
        // A default-constructed File means "not given": parseOptions requires output to be set,
        // while main simply skips loading when preset is empty.
        juce::File preset, output;
    };

    // Expects error to arrive empty, since the final result is whether it still is. On failure
    // options may be partly filled, so the caller must not use it.
    bool parseOptions (const juce::StringArray& args, Options& options, juce::String& error)
    {
        for (int i = 0; i < args.size(); ++i)
        {
            const auto& arg = args[i];
            const auto hasValue = i + 1 < args.size();
            const auto value = hasValue ? args[i + 1] : juce::String();

            // Shared by the three meter options. It captures the loop index by reference and steps
            // past the value it used, so in "--gain-reduction -6" the -6 is never examined as an
            // option. The character check comes first because getFloatValue gives 0 for plain text
            // instead of failing.
            const auto number = [&] (float& target) {
                const auto text = value.trim();

                if (! hasValue || text.isEmpty() || ! text.containsOnly ("0123456789.-+eE"))
                {
                    error = arg + " takes a number";
                    return false;
                }

                target = text.getFloatValue();
                ++i;
                return true;
            };

            if (arg == "--size")
            {
                // The split ignores case, so 1650X720 also gives 1650 and 720. Without an x,
                // "1650" gives w = "1650" and an empty h. The isEmpty tests catch that, because
                // containsOnly is true for an empty string.
                const auto w = value.upToFirstOccurrenceOf ("x", false, true);
                const auto h = value.fromFirstOccurrenceOf ("x", false, true);

                if (! hasValue || ! w.containsOnly ("0123456789") || ! h.containsOnly ("0123456789")
                    || w.isEmpty() || h.isEmpty())
                {
                    error = "--size takes WIDTHxHEIGHT, for example 1650x720";
                    return false;
                }

                options.width = w.getIntValue();
                options.height = h.getIntValue();
                ++i;
            }
            else if (arg == "--preset")
            {
                if (! hasValue)
                {
                    error = arg + " takes a file";
                    return false;
                }

                // A relative path is resolved against the working directory; an absolute one is
                // kept as it is.
                options.preset = juce::File::getCurrentWorkingDirectory().getChildFile (value);
                ++i;
            }
            else if (arg == "--gain-reduction")
            {
                if (! number (options.gainReductionDb)) return false;
            }
            else if (arg == "--input-peak")
            {
                if (! number (options.inputPeak)) return false;
            }
            else if (arg == "--output-peak")
            {
                if (! number (options.outputPeak)) return false;
            }
            else if (arg.startsWith ("-"))
            {
                // Comes after the known options and before the file name case, so a mistyped
                // option is reported instead of becoming the output file.
                error = "unknown option " + arg;
                return false;
            }
            else if (options.output == juce::File())
                options.output = juce::File::getCurrentWorkingDirectory().getChildFile (arg);
            else
            {
                error = "one output file only";
                return false;
            }
        }

        if (options.output == juce::File())
            error = "no output file given";

        return error.isEmpty();
    }
}

int main (int argc, char* argv[])
{
    // Declared first so that JUCE is still running when the processor and the editor are destroyed
    // at the end of main.
    juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    // Checked before parsing, so help works without an output file.
    if (args.contains ("--help") || args.contains ("-h"))
    {
        std::cout << usage;
        return 0;
    }

    Options options;
    juce::String error;

    if (! parseOptions (args, options, error))
    {
        std::cerr << "tarsel-snapshot: " << error << "\n"
                  << usage;
        return 2;
    }

    Tarsel processor;

    if (options.preset != juce::File())
    {
        juce::MemoryBlock state;

        // Both failures return before the processor is touched, so only a state read as ok reaches
        // setStateInformation.
        switch (PresetFile::read (options.preset, state))
        {
            case PresetFile::ReadStatus::unreadable:
                std::cerr << "tarsel-snapshot: cannot read preset " << options.preset.getFullPathName() << "\n";
                return 1;
            case PresetFile::ReadStatus::invalid:
                std::cerr << "tarsel-snapshot: not a Tarsel Opto preset: " << options.preset.getFullPathName() << "\n";
                return 1;
            case PresetFile::ReadStatus::ok:
                break;
        }

        processor.setStateInformation (state.getData(), (int) state.getSize());
    }

    // Set before the ticks below, so that the editor's timer callback runs with these readings in
    // place.
    processor.meterGainReductionDb = options.gainReductionDb;
    processor.meterInputPeak = options.inputPeak;
    processor.meterOutputPeak = options.outputPeak;

    // Declared after the processor, so it is destroyed first, as JUCE requires of an editor.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    // Goes through the editor's constrainer, which a plain setBounds would bypass.
    editor->setBoundsConstrained ({ 0, 0, options.width, options.height });

    // No message loop runs here, so the timer would not fire by itself. Calling its callback
    // directly advances the needle without waiting in real time.
    if (auto* timer = dynamic_cast<juce::Timer*> (editor.get()))
        for (int i = 0; i < settlingTicks; ++i)
            timer->timerCallback();

    // A scale of 1.0 gives one pixel per editor unit, so the image has the corrected size.
    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    const auto& out = options.output;
    // FileOutputStream appends to an existing file, so an old image left in place would keep its
    // bytes ahead of the new ones.
    out.deleteFile();

    juce::PNGImageFormat png;
    juce::FileOutputStream stream (out);

    if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
    {
        std::cerr << "tarsel-snapshot: cannot write " << out.getFullPathName() << "\n";
        return 1;
    }

    // Reports the image's own size, which can differ from the one requested.
    std::cout << "wrote " << out.getFullPathName() << " (" << image.getWidth() << "x" << image.getHeight() << ")\n";
    return 0;
}
