// How long the editor takes to build its texture, to paint, and to open, measured in-process.
#include <editor/Editor.h>
#include <editor/Faceplate.h>

#include <benchmark/benchmark.h>

namespace
{
    void textureBuild (benchmark::State& state)
    {
        for (auto _ : state)
            benchmark::DoNotOptimize (buildFaceplateTexture());
    }

    /** One Editor::paint into an image the window's size, as every 30 Hz repaint does. */
    void paintAt (benchmark::State& state)
    {
        const auto width = (int) state.range (0), height = (int) state.range (1);
        Tarsel processor;
        processor.meterGainReductionDb = 6.0f;
        processor.meterInputPeak = 0.5f;
        processor.meterOutputPeak = 0.25f;

        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        editor->setSize (width, height);
        dynamic_cast<Editor&> (*editor).timerCallback();

        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);

        for (auto _ : state)
            editor->paint (g);
    }

    /** The editor's paint plus all its children: the whole window's repaint. */
    void paintWindowAt (benchmark::State& state)
    {
        const auto width = (int) state.range (0), height = (int) state.range (1);
        Tarsel processor;
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        editor->setSize (width, height);

        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);

        for (auto _ : state)
            editor->paintEntireComponent (g, false);
    }

    /** Creating the editor as a host does when the window opens: texture, controls, attachments. */
    void editorOpen (benchmark::State& state)
    {
        Tarsel processor;

        for (auto _ : state)
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
            benchmark::DoNotOptimize (editor.get());
        }
    }
}

BENCHMARK (textureBuild)->Unit (benchmark::kMillisecond);
BENCHMARK (paintAt)->Args ({ 1100, 480 })->Args ({ 1650, 720 })->Unit (benchmark::kMillisecond);
BENCHMARK (paintWindowAt)->Args ({ 1100, 480 })->Args ({ 1650, 720 })->Unit (benchmark::kMillisecond);
BENCHMARK (editorOpen)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
