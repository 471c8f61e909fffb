// How long the editor takes to build its texture, to paint, to follow a timer tick, to take a
// resize step and to open, measured in-process.
#include <editor/Editor.h>
#include <editor/FaceplateTexture.h>
#include <paintrig/RepaintRecorder.h>

#include <benchmark/benchmark.h>

namespace
{
    struct OpenEditor
    {
        OpenEditor (int width, int height)
        {
            editor->setSize (width, height);
            editor->setVisible (true);
        }

        Editor& get() const { return dynamic_cast<Editor&> (*editor); }

        Tarsel processor;
        std::unique_ptr<juce::AudioProcessorEditor> editor { processor.createEditor() };
    };

    void textureBuild (benchmark::State& state)
    {
        for (auto _ : state)
            benchmark::DoNotOptimize (buildFaceplateTexture());
    }

    /** One Editor::paint of the whole window, as after the window is uncovered. */
    void paintAt (benchmark::State& state)
    {
        OpenEditor open ((int) state.range (0), (int) state.range (1));
        open.processor.meterGainReductionDb = 6.0f;
        open.processor.meterInputPeak = 0.5f;
        open.processor.meterOutputPeak = 0.25f;
        open.get().timerCallback();

        juce::Image image (juce::Image::ARGB, open.editor->getWidth(), open.editor->getHeight(), true);
        juce::Graphics g (image);

        for (auto _ : state)
            open.editor->paint (g);
    }

    /** The editor's paint plus all its children: the whole window's repaint. */
    void paintWindowAt (benchmark::State& state)
    {
        OpenEditor open ((int) state.range (0), (int) state.range (1));
        juce::Image image (juce::Image::ARGB, open.editor->getWidth(), open.editor->getHeight(), true);
        juce::Graphics g (image);

        for (auto _ : state)
            open.editor->paintEntireComponent (g, false);
    }

    /** One timer tick while the meter moves, and the repaint of what it marked, as a window does it:
        the cost of an open editor 30 times a second.
    */
    void meterTickAt (benchmark::State& state)
    {
        OpenEditor open ((int) state.range (0), (int) state.range (1));
        juce::Image screen (juce::Image::ARGB, open.editor->getWidth(), open.editor->getHeight(), true);
        juce::Random random (3);

        for (auto _ : state)
        {
            // A new gain reduction and new peaks every tick, as under loud program material.
            open.processor.meterGainReductionDb = 20.0f * random.nextFloat();
            open.processor.meterInputPeak = random.nextFloat();
            open.processor.meterOutputPeak = random.nextFloat();

            const auto areas = paintrig::repaintedBy (*open.editor, [&] { open.get().timerCallback(); });
            paintrig::repaintAreas (*open.editor, screen, areas);
        }
    }

    /** A step of a drag on the resizer: the new size laid out and the whole window painted. */
    void resizeStepAt (benchmark::State& state)
    {
        const auto width = (int) state.range (0), height = (int) state.range (1);
        OpenEditor open (width, height);
        juce::Image screen (juce::Image::ARGB, width + 12, height + 6, true);
        bool larger = false;

        for (auto _ : state)
        {
            larger = ! larger;
            open.editor->setSize (larger ? width + 11 : width, larger ? height + 5 : height);
            juce::Graphics g (screen);
            open.editor->paintEntireComponent (g, false);
        }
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

    /** The editor created and its window painted whole, as when it first shows: construction,
        texture, controls, attachments, the layers rendered and everything drawn.
    */
    void editorFirstPicture (benchmark::State& state)
    {
        Tarsel processor;
        juce::Image screen (juce::Image::ARGB, 1100, 480, true);

        for (auto _ : state)
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
            juce::Graphics g (screen);
            editor->paintEntireComponent (g, false);
        }
    }

    void atEverySize (benchmark::internal::Benchmark* b)
    {
        b->Args ({ 880, 384 })->Args ({ 1100, 480 })->Args ({ 1650, 720 })->Unit (benchmark::kMillisecond);
    }
}

BENCHMARK (textureBuild)->Unit (benchmark::kMillisecond);
BENCHMARK (paintAt)->Apply (atEverySize);
BENCHMARK (paintWindowAt)->Apply (atEverySize);
BENCHMARK (meterTickAt)->Apply (atEverySize);
BENCHMARK (resizeStepAt)->Apply (atEverySize);
BENCHMARK (editorOpen)->Unit (benchmark::kMillisecond);
BENCHMARK (editorFirstPicture)->Unit (benchmark::kMillisecond);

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
