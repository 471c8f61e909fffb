// Reading the state blob, the one binary form of the host state and of preset files.
#include "StateBlob.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace StateBlob
{
    namespace
    {
        // The framework's parser keeps repeated attributes, which XML forbids. The value tree then
        // reads a property by its first copy and writes it back by its last, so such a state would
        // not survive being saved and restored: it is not XML, and is treated like any other.
        bool hasRepeatedAttributes (const juce::XmlElement& element)
        {
            for (int i = 0; i < element.getNumAttributes(); ++i)
                for (int j = i + 1; j < element.getNumAttributes(); ++j)
                    if (element.getAttributeName (i) == element.getAttributeName (j))
                        return true;

            for (const auto* child : element.getChildIterator())
                if (hasRepeatedAttributes (*child))
                    return true;

            return false;
        }

        // The framework turns the blob's text into a string and parses it without checking that it
        // is UTF-8; a stray lead byte near the end of the text or before its terminator makes both
        // step past the end of the data. Text that is not UTF-8 is not XML either.
        bool isWellFormedUtf8 (const juce::uint8* text, size_t numBytes)
        {
            for (size_t i = 0; i < numBytes && text[i] != 0;)
            {
                const auto lead = text[i];
                const auto extra = lead < 0x80 ? 0
                                 : (lead & 0xe0) == 0xc0 ? 1
                                 : (lead & 0xf0) == 0xe0 ? 2
                                 : (lead & 0xf8) == 0xf0 ? 3
                                 : -1;

                if (extra < 0 || i + (size_t) extra >= numBytes)
                    return false;

                for (size_t k = 1; k <= (size_t) extra; ++k)
                    if ((text[i + k] & 0xc0) != 0x80)
                        return false;

                i += (size_t) extra + 1;
            }

            return true;
        }
    }

    std::unique_ptr<juce::XmlElement> read (const void* data, size_t sizeInBytes)
    {
        if (sizeInBytes <= 8 || sizeInBytes > (size_t) std::numeric_limits<int>::max())
            return {};

        // The same header and length rules as the framework's reader, which runs next.
        const auto* bytes = static_cast<const juce::uint8*> (data);
        const auto storedLength = (size_t) juce::ByteOrder::littleEndianInt (bytes + 4);

        if (! isWellFormedUtf8 (bytes + 8, juce::jmin (sizeInBytes - 8, storedLength)))
            return {};

        auto xml = juce::AudioProcessor::getXmlFromBinary (data, (int) sizeInBytes);

        if (xml == nullptr || ! xml->hasTagName ("TarselState") || hasRepeatedAttributes (*xml))
            return {};

        return xml;
    }
}
