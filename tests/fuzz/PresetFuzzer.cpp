// Fuzz target: arbitrary bytes as a preset file. Reading must classify every file as a preset or
// not without crashing, agree with the blob check, and a file it accepts must load into the
// processor as host state.
#include "FuzzSupport.h"

#include <processor/PresetFile.h>
#include <processor/Tarsel.h>

#include <cstdint>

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
    FuzzSupport::require ((status == PresetFile::ReadStatus::ok) == PresetFile::isStateBlob (data, size));
    FuzzSupport::require (bytes.getSize() == size);

    if (status == PresetFile::ReadStatus::ok)
    {
        Tarsel processor;
        processor.setStateInformation (bytes.getData(), (int) bytes.getSize());
    }

    return 0;
}
