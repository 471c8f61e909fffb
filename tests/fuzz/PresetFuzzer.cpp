// Fuzz target: arbitrary bytes as a preset file. Reading must classify every file as a preset or
// not without crashing; a file it rejects must leave a processor that gets the same bytes as host
// state unchanged, and a file it accepts must be the framework's XML with our root, load values
// inside their ranges and save as a preset again.
#include "FuzzSupport.h"

#include <processor/ParameterIds.h>
#include <processor/PresetFile.h>
#include <processor/Tarsel.h>

#include <cstdint>

namespace
{
    /** Values no preset file is likely to hold, so a file that sets anything shows. */
    void setDistinctValues (Tarsel& processor)
    {
        const float values[] = { -41.37f, 7.13f, 63.29f, 1729.41f, -7.77f, 0.37f, 1.0f };

        for (size_t i = 0; i < std::size (values); ++i)
        {
            auto* parameter = processor.apvts.getParameter (ParameterIds::all[i]);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (values[i]));
        }
    }

    juce::MemoryBlock savedState (Tarsel& processor)
    {
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        return state;
    }
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    FuzzSupport::startJuce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static const auto file = juce::File::createTempFile (".vornpreset");

    {
        juce::FileOutputStream out (file);

        if (! out.openedOk() || ! out.setPosition (0) || out.truncate().failed() || ! out.write (data, size))
            return 0;
    }

    juce::MemoryBlock bytes;
    const auto status = PresetFile::read (file, bytes);

    FuzzSupport::require (status != PresetFile::ReadStatus::unreadable);  // the file exists and is readable
    FuzzSupport::require (bytes.getSize() == size);

    // The verdict is checked by its effects, not by asking the reader again: a processor that gets
    // a rejected file's bytes from a host keeps every value.
    Tarsel processor;
    setDistinctValues (processor);
    const auto before = savedState (processor);
    processor.setStateInformation (data, (int) size);
    const auto after = savedState (processor);

    if (status != PresetFile::ReadStatus::ok)
    {
        FuzzSupport::require (after == before);
        return 0;
    }

    // An accepted file is, by the framework's own reader, its binary XML with the root
    // "TarselState"; its values lie in their ranges; and saving them makes a preset again.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (data, (int) size);
    FuzzSupport::require (xml != nullptr && xml->hasTagName ("TarselState"));

    for (const auto* id : ParameterIds::all)
    {
        const auto value = processor.apvts.getRawParameterValue (id)->load();
        const auto range = processor.apvts.getParameterRange (id);
        FuzzSupport::require (value >= range.start && value <= range.end);
    }

    FuzzSupport::require (PresetFile::isStateBlob (after.getData(), after.getSize()));
    return 0;
}
