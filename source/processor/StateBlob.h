// Reading the state blob, the one binary form of the host state and of preset files.
#pragma once

#include <juce_core/juce_core.h>

namespace StateBlob
{
    /** The largest blob read, in bytes. A state of this plug-in takes about 500; the rest is room
        for what a later version may add.
    */
    inline constexpr size_t maxSizeInBytes = 1 << 20;

    /** How deep elements may nest in a blob's text. A state of this plug-in nests two deep (the
        root and its parameters); the rest is room for what a later version may add. The
        framework's parser, and everything that walks what it returns, recurse once per level.
    */
    inline constexpr int maxNestingDepth = 8;

    /** The root element of a state blob of this plug-in: the framework's binary XML, well formed,
        with the root "TarselState" (letter case aside), within the bounds above. Null for anything
        else.
    */
    std::unique_ptr<juce::XmlElement> read (const void* data, size_t sizeInBytes);
}
