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
    }

    std::unique_ptr<juce::XmlElement> read (const void* data, size_t sizeInBytes)
    {
        if (sizeInBytes > (size_t) std::numeric_limits<int>::max())
            return {};

        auto xml = juce::AudioProcessor::getXmlFromBinary (data, (int) sizeInBytes);

        if (xml == nullptr || ! xml->hasTagName ("TarselState") || hasRepeatedAttributes (*xml))
            return {};

        return xml;
    }
}
