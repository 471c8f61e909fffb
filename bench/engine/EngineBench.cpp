// Google Benchmark timings of the engine by block size, layout and control activity, beside the
// plain reference and the floor loops. Every engine figure includes filling the block from the
// source, which is exactly what the copy floor measures.
#include "Floors.h"

#include <demo/DemoSignal.h>
#include <processor/ParameterIds.h>
#include <reference/ReferenceEngine.h>

#include <benchmark/benchmark.h>

namespace
{
    constexpr double sampleRateHz = 48000.0;

    enum Controls
    {
        steady = 0,
        automated = 1,
        bypassed = 2
    };

    /** Eight seconds of the demo material (hits, bursts, bass, sustained chords), read in a loop. */
    const juce::AudioBuffer<float>& source()
    {
        static const auto signal = DemoSignal::generate<juce::AudioBuffer<float>> (sampleRateHz, 8.0, 2);
        return signal;
    }

    void reportRates (benchmark::State& state, juce::int64 frames)
    {
        // Time per stereo (or mono) frame, and seconds of audio per second: the multiple of real time.
        state.counters["per_frame"] = benchmark::Counter ((double) frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        state.counters["x_realtime"] = benchmark::Counter ((double) frames / sampleRateHz, benchmark::Counter::kIsRate);
    }

    /** Runs blocks of the source through process (in, out) until the benchmark has its figure. */
    template <typename Process>
    void runBlocks (benchmark::State& state, Process&& process)
    {
        const auto blockSize = (int) state.range (0);
        const auto numChannels = (int) state.range (1);
        const auto& signal = source();
        juce::AudioBuffer<float> block (numChannels, blockSize);
        juce::int64 frames = 0;
        int position = 0;

        for (auto _ : state)
        {
            if (position + blockSize > signal.getNumSamples())
                position = 0;

            const float* in[] = { signal.getReadPointer (0, position), signal.getReadPointer (1, position) };
            process (in, block, blockSize);
            benchmark::DoNotOptimize (block.getReadPointer (0)[blockSize - 1]);
            position += blockSize;
            frames += blockSize;
        }

        reportRates (state, frames);
    }

    /** Writes new control values straight into the parameters' values (the atomics a host's change
        ends in), so the smoothed controls are always gliding and the host's own cost is not counted.
    */
    void automate (Tarsel& processor, int blockIndex)
    {
        const auto phase = (float) (blockIndex % 16) / 15.0f;
        processor.thresholdParam->store (-30.0f + 18.0f * phase);
        processor.ratioParam->store (2.0f + 6.0f * (1.0f - phase));
        processor.attackParam->store (3.0f + 27.0f * phase);
        processor.releaseParam->store (80.0f + 720.0f * phase);
        processor.makeupParam->store (6.0f * phase);
        processor.mixParam->store (0.7f + 0.3f * phase);
    }

    template <typename Engine>
    void engineBenchmark (benchmark::State& state, Engine&& compress)
    {
        const auto controls = (Controls) state.range (2);
        Tarsel processor;
        processor.prepareToPlay (sampleRateHz, (int) state.range (0));

        if (controls == bypassed)
            processor.bypassParam->store (1.0f);

        int blockIndex = 0;

        runBlocks (state, [&] (const float* const* in, juce::AudioBuffer<float>& block, int n) {
            if (controls == automated)
                automate (processor, blockIndex++);

            Floors::copy (in, block.getArrayOfWritePointers(), block.getNumChannels(), n);
            compress (processor, block);
        });
    }

    void engine (benchmark::State& state)
    {
        engineBenchmark (state, [] (Tarsel& processor, juce::AudioBuffer<float>& block) { processor.compressBlock (block, false); });
    }

    void reference (benchmark::State& state)
    {
        engineBenchmark (state, [] (Tarsel& processor, juce::AudioBuffer<float>& block) { ReferenceEngine::compressBlock (processor, block, false); });
    }

    void copyFloor (benchmark::State& state)
    {
        runBlocks (state, [] (const float* const* in, juce::AudioBuffer<float>& block, int n) {
            Floors::copy (in, block.getArrayOfWritePointers(), block.getNumChannels(), n);
        });
    }

    void fixedGainFloor (benchmark::State& state)
    {
        runBlocks (state, [] (const float* const* in, juce::AudioBuffer<float>& block, int n) {
            Floors::fixedGain (in, block.getArrayOfWritePointers(), block.getNumChannels(), n, 0.5f);
        });
    }

    void engineArguments (benchmark::internal::Benchmark* b)
    {
        b->ArgNames ({ "block", "channels", "controls" });

        for (const auto controls : { steady, automated, bypassed })
            for (const auto channels : { 2, 1 })
                for (const auto blockSize : { 16, 64, 256, 2048 })
                    b->Args ({ blockSize, channels, controls });
    }

    void floorArguments (benchmark::internal::Benchmark* b)
    {
        b->ArgNames ({ "block", "channels" });

        for (const auto channels : { 2, 1 })
            for (const auto blockSize : { 16, 64, 256, 2048 })
                b->Args ({ blockSize, channels });
    }
}

// controls: 0 steady (defaults), 1 automated (all six knobs change every block), 2 bypassed.
BENCHMARK (engine)->Apply (engineArguments);
BENCHMARK (reference)->Apply (engineArguments);
BENCHMARK (copyFloor)->Apply (floorArguments);
BENCHMARK (fixedGainFloor)->Apply (floorArguments);

BENCHMARK_MAIN();
