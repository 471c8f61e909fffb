// Preset files: one state blob in a file with the ".vornpreset" extension. No dialogs here, so the
// editor, the render tool and the tests all read and write presets by the same rules.
#pragma once

#include <juce_core/juce_core.h>

namespace PresetFile
{
    inline constexpr const char* extension = "vornpreset";
    inline constexpr const char* pattern = "*.vornpreset";

    /** The file a preset chosen under this name is written to: the last extension replaced. */
    juce::File targetFor (const juce::File& chosen);

    /** Writes the blob to targetFor (chosen) through a temporary file in the same folder, so a
        failure leaves any previous file of that name untouched. Returns false on failure.
    */
    bool write (const juce::File& chosen, const juce::MemoryBlock& stateBlob);

    enum class ReadStatus
    {
        ok,          // bytes hold a state blob whose root is "TarselState"
        unreadable,  // missing, a folder, or short: nothing to say to the user
        invalid      // read, but not a Tarsel preset
    };

    /** Reads a whole preset file and checks that it is a Tarsel state blob. */
    ReadStatus read (const juce::File& file, juce::MemoryBlock& bytes);

    /** Whether the bytes are a state blob of this plug-in (see StateBlob::read). */
    bool isStateBlob (const void* data, size_t sizeInBytes);
}
