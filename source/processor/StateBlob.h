// Reading the state blob, the one binary form of the host state and of preset files.
#pragma once

#include <juce_core/juce_core.h>

namespace StateBlob
{
    /** The root element of a state blob of this plug-in: the framework's binary XML, well formed,
        with the root "TarselState" (letter case aside). Null for anything else.
    */
    std::unique_ptr<juce::XmlElement> read (const void* data, size_t sizeInBytes);
}
