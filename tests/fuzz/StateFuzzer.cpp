// Fuzz target: arbitrary bytes handed to the processor as host state. Whatever they are, the
// processor must not crash, must hold every parameter inside its range, must stay consistent with
// its own saved state, and must keep turning finite audio into finite audio.
#include "FuzzSupport.h"

#include <processor/ParameterIds.h>
#include <processor/Tarsel.h>

#include <cmath>
#include <cstdint>

namespace
{
    void processNoise (Tarsel& processor)
    {
        juce::AudioBuffer<float> block (2, 256);
        juce::MidiBuffer midi;
        juce::Random random (1);

        for (int b = 0; b < 2; ++b)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    block.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

            processor.processBlock (block, midi);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    FuzzSupport::require (std::isfinite (block.getSample (ch, i)));
        }
    }
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    FuzzSupport::startJuce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > (std::size_t) std::numeric_limits<int>::max())
        return 0;

    Tarsel processor;
    processor.prepareToPlay (44100.0, 256);
    processor.setStateInformation (data, (int) size);

    // Whatever was accepted saves and restores into a second instance unchanged.
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    Tarsel second;
    second.setStateInformation (saved.getData(), (int) saved.getSize());

    // Every value lies in its parameter's range (NaN lies in none) and survives the round trip.
    for (const auto* id : ParameterIds::all)
    {
        const auto a = processor.apvts.getRawParameterValue (id)->load();
        const auto b = second.apvts.getRawParameterValue (id)->load();
        const auto range = processor.apvts.getParameterRange (id);
        FuzzSupport::require (a >= range.start && a <= range.end);
        FuzzSupport::require (a == b);
    }

    processNoise (processor);
    return 0;
}
