// Reading the state blob, the one binary form of the host state and of preset files.
#include "StateBlob.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstring>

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
        // is UTF-8: a stray lead byte near the end of the text or before its terminator makes both
        // step past the end of the data, and an overlong form of a character is read as one
        // character and written back as another, so the state would change on a round trip.
        // Only the shortest form of each character, as the UTF-8 standard has it, is accepted.
        bool isWellFormedUtf8 (const juce::uint8* text, size_t numBytes)
        {
            for (size_t i = 0; i < numBytes && text[i] != 0;)
            {
                const auto lead = text[i];

                if (lead < 0x80)
                {
                    ++i;
                    continue;
                }

                // The continuation bytes' range after each lead byte (RFC 3629, table 3-7 of the
                // Unicode standard): no overlong forms, no surrogates, nothing past U+10FFFF.
                int extra = 0;
                juce::uint8 low = 0x80, high = 0xbf;

                // clang-format off
                if (lead >= 0xc2 && lead <= 0xdf)       extra = 1;
                else if (lead == 0xe0)                  { extra = 2; low = 0xa0; }
                else if (lead == 0xed)                  { extra = 2; high = 0x9f; }
                else if (lead >= 0xe1 && lead <= 0xef)  extra = 2;
                else if (lead == 0xf0)                  { extra = 3; low = 0x90; }
                else if (lead == 0xf4)                  { extra = 3; high = 0x8f; }
                else if (lead >= 0xf1 && lead <= 0xf3)  extra = 3;
                else                                    return false;
                // clang-format on

                if (i + (size_t) extra >= numBytes || text[i + 1] < low || text[i + 1] > high)
                    return false;

                for (size_t k = 2; k <= (size_t) extra; ++k)
                    if ((text[i + k] & 0xc0) != 0x80)
                        return false;

                i += (size_t) extra + 1;
            }

            return true;
        }

        bool startsWith (const juce::uint8* text, size_t numBytes, size_t at, const char* prefix)
        {
            for (size_t k = 0; prefix[k] != 0; ++k)
                if (at + k >= numBytes || text[at + k] != (juce::uint8) prefix[k])
                    return false;

            return true;
        }

        // The framework writes the declaration, elements, attributes and text, and nothing else.
        // Its parser loops forever on a processing instruction followed by text inside an element,
        // and expands entities that a document type declares; neither has a place in a state, so
        // a text holding one (the declaration at the start aside) is not one of ours.
        bool hasOnlyStateMarkup (const juce::uint8* text, size_t numBytes)
        {
            size_t i = 0;

            while (i < numBytes && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n'))
                ++i;

            if (startsWith (text, numBytes, i, "<?xml"))
            {
                while (i + 1 < numBytes && text[i] != 0 && ! (text[i] == '?' && text[i + 1] == '>'))
                    ++i;

                i += 2;
            }

            for (; i + 1 < numBytes && text[i] != 0; ++i)
            {
                if (text[i] != '<')
                    continue;

                if (text[i + 1] == '?')
                    return false;

                if (text[i + 1] == '!' && ! startsWith (text, numBytes, i, "<!--") && ! startsWith (text, numBytes, i, "<![CDATA["))
                    return false;
            }

            return true;
        }

        /** Whether no element of the text lies deeper than the bound, counted the way the
            framework's parser descends: each start tag that is not closed at once opens a level and
            each end tag closes one; quoted attribute values, comments and CDATA sections hold no
            tags. Text the parser would refuse may be counted too: it is refused either way.
        */
        bool nestsWithinBound (const juce::uint8* text, size_t numBytes, int maxDepth)
        {
            const auto skipPast = [&] (size_t from, const char* terminator) {
                for (auto i = from; i < numBytes && text[i] != 0; ++i)
                    if (startsWith (text, numBytes, i, terminator))
                        return i + std::strlen (terminator);

                return numBytes;
            };

            int depth = 0;

            for (size_t i = 0; i < numBytes && text[i] != 0;)
            {
                if (text[i] != '<')
                {
                    ++i;
                    continue;
                }

                if (startsWith (text, numBytes, i, "<!--"))
                {
                    i = skipPast (i + 4, "-->");
                }
                else if (startsWith (text, numBytes, i, "<![CDATA["))
                {
                    i = skipPast (i + 9, "]]>");
                }
                else if (startsWith (text, numBytes, i, "<?"))
                {
                    i = skipPast (i + 2, "?>");
                }
                else if (startsWith (text, numBytes, i, "</"))
                {
                    // Never below the start: end tags first must not pay for start tags later.
                    depth = juce::jmax (0, depth - 1);
                    i = skipPast (i + 2, ">");
                }
                else
                {
                    // A start tag: its attributes' quoted values may hold '>' and "/>".
                    auto closesAtOnce = false;
                    juce::uint8 quote = 0;

                    for (++i; i < numBytes && text[i] != 0; ++i)
                    {
                        const auto c = text[i];

                        if (quote != 0)
                        {
                            if (c == quote)
                                quote = 0;
                        }
                        else if (c == '"' || c == '\'')
                        {
                            quote = c;
                        }
                        else if (c == '>')
                        {
                            closesAtOnce = text[i - 1] == '/';
                            ++i;
                            break;
                        }
                    }

                    if (! closesAtOnce && ++depth > maxDepth)
                        return false;
                }
            }

            return true;
        }
    }

    std::unique_ptr<juce::XmlElement> read (const void* data, size_t sizeInBytes)
    {
        if (sizeInBytes <= 8 || sizeInBytes > maxSizeInBytes)
            return {};

        // The same header and length rules as the framework's reader, which runs next.
        const auto* bytes = static_cast<const juce::uint8*> (data);
        const auto storedLength = (size_t) juce::ByteOrder::littleEndianInt (bytes + 4);

        const auto textBytes = juce::jmin (sizeInBytes - 8, storedLength);

        // Checked on the bytes before any recursive parsing: a deep enough text would exhaust the
        // stack of whichever thread the host reads a state on.
        if (! isWellFormedUtf8 (bytes + 8, textBytes) || ! hasOnlyStateMarkup (bytes + 8, textBytes)
            || ! nestsWithinBound (bytes + 8, textBytes, maxNestingDepth))
            return {};

        auto xml = juce::AudioProcessor::getXmlFromBinary (data, (int) sizeInBytes);

        if (xml == nullptr || ! xml->hasTagName ("TarselState") || hasRepeatedAttributes (*xml))
            return {};

        return xml;
    }
}
