// Fuzz target: arbitrary bytes as a preset file. Reading must classify every file as a preset or
// not without crashing, and as a judge written apart from the reader does; a file it accepts must
// load values inside their ranges and save as a preset again.
#include "FuzzSupport.h"

#include <processor/ParameterIds.h>
#include <processor/PresetFile.h>
#include <processor/Tarsel.h>

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <set>
#include <string_view>

namespace
{
    /** Whether the bytes are UTF-8 by the C library's converter, which refuses overlong forms,
        surrogates, code points past U+10FFFF and a sequence cut short.
    */
    bool isUtf8 (std::string_view text)
    {
        const auto converter = iconv_open ("UTF-32LE", "UTF-8");
        FuzzSupport::require (converter != (iconv_t) -1);

        auto* in = const_cast<char*> (text.data());
        auto inLeft = text.size();
        char out[256];
        auto converted = true;

        while (inLeft > 0 && converted)
        {
            auto* o = out;
            auto outLeft = sizeof (out);
            converted = iconv (converter, &in, &inLeft, &o, &outLeft) != (size_t) -1 || errno == E2BIG;
        }

        iconv_close (converter);
        return converted;
    }

    /** Whether the text holds only what a saved state does: after an optional declaration, no
        processing instruction and no document type (a comment or CDATA section is harmless).
    */
    bool hasOnlyStateMarkup (std::string_view text)
    {
        const auto start = text.find_first_not_of (" \t\r\n");
        auto body = start == std::string_view::npos ? std::string_view() : text.substr (start);

        if (body.substr (0, 5) == "<?xml")
        {
            const auto end = body.find ("?>");
            body = end == std::string_view::npos ? std::string_view() : body.substr (end + 2);
        }

        for (auto at = body.find ('<'); at != std::string_view::npos && at + 1 < body.size(); at = body.find ('<', at + 1))
        {
            const auto rest = body.substr (at);

            if (rest[1] == '?' || (rest[1] == '!' && rest.substr (0, 4) != "<!--" && rest.substr (0, 9) != "<![CDATA["))
                return false;
        }

        return true;
    }

    /** How deep elements nest, read off the text once comments, CDATA sections, processing
        instructions and the quoted values in tags are taken out: every '<' left opens an element
        unless it is an end tag or its tag ends in "/>". End tags never take the count below 0.
    */
    int nestingDepth (std::string_view text)
    {
        std::string skeleton;
        bool inTag = false;
        char quote = 0;

        for (std::size_t i = 0; i < text.size();)
        {
            const auto rest = text.substr (i);
            const auto skipTo = [&] (std::size_t openerLength, std::string_view end) {
                const auto at = rest.find (end, openerLength);
                i = at == std::string_view::npos ? text.size() : i + at + end.size();
            };

            if (quote != 0)
            {
                quote = rest[0] == quote ? 0 : quote;
                ++i;
            }
            else if (inTag)
            {
                if (rest[0] == '"' || rest[0] == '\'')
                    quote = rest[0];
                else
                    skeleton += rest[0] == '<' ? ' ' : rest[0];  // inside a tag, '<' opens nothing

                inTag = rest[0] != '>';
                ++i;
            }
            else if (rest.substr (0, 4) == "<!--")
                skipTo (4, "-->");
            else if (rest.substr (0, 9) == "<![CDATA[")
                skipTo (9, "]]>");
            else if (rest.substr (0, 2) == "<?")
                skipTo (2, "?>");
            else if (rest.substr (0, 2) == "</")
            {
                skeleton += "</>";
                skipTo (2, ">");
            }
            else
            {
                inTag = rest[0] == '<';
                skeleton += rest[0];
                ++i;
            }
        }

        int depth = 0, deepest = 0;

        for (auto at = skeleton.find ('<'); at != std::string::npos; at = skeleton.find ('<', at + 1))
        {
            const auto end = skeleton.find ('>', at);

            if (skeleton.compare (at, 3, "</>") == 0)
                depth = std::max (0, depth - 1);
            else if (end == std::string::npos || skeleton[end - 1] != '/')
                deepest = std::max (deepest, ++depth);
        }

        return deepest;
    }

    bool namesAnAttributeTwice (const juce::XmlElement& element)
    {
        std::set<juce::String> names;

        for (int i = 0; i < element.getNumAttributes(); ++i)
            if (! names.insert (element.getAttributeName (i)).second)
                return true;

        for (const auto* child : element.getChildIterator())
            if (namesAnAttributeTwice (*child))
                return true;

        return false;
    }

    /** What a preset file is, judged without the reader under test: at most a megabyte, the
        framework's binary XML header with a positive length, well-formed UTF-8 text (read up to
        that length or a zero byte) holding only a state's markup, elements at most 8 deep, and a
        root "TarselState" with no attribute twice. The framework's parser runs last, on text that
        passed the rest: it can read past the end of broken UTF-8, loop on a processing
        instruction and exhaust the stack on deep nesting.
    */
    bool judgedAPreset (const std::uint8_t* data, std::size_t size)
    {
        if (size <= 8 || size > (1 << 20) || juce::ByteOrder::littleEndianInt (data) != 0x21324356)
            return false;

        const auto length = (juce::int32) juce::ByteOrder::littleEndianInt (data + 4);

        if (length <= 0)
            return false;

        std::string_view text (reinterpret_cast<const char*> (data + 8), std::min (size - 8, (std::size_t) length));
        text = text.substr (0, text.find ('\0'));

        if (! isUtf8 (text) || ! hasOnlyStateMarkup (text) || nestingDepth (text) > 8)
            return false;

        const auto xml = juce::AudioProcessor::getXmlFromBinary (data, (int) size);
        return xml != nullptr && xml->hasTagName ("TarselState") && ! namesAnAttributeTwice (*xml);
    }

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
    FuzzSupport::require (bytes.getSize() == size || status == PresetFile::ReadStatus::invalid);

    FuzzSupport::require ((status == PresetFile::ReadStatus::ok) == judgedAPreset (data, size));

    if (status != PresetFile::ReadStatus::ok)
        return 0;

    // An accepted file loads values inside their ranges, and saving them makes a preset again.
    Tarsel processor;
    setDistinctValues (processor);
    processor.setStateInformation (data, (int) size);
    const auto after = savedState (processor);

    for (const auto* id : ParameterIds::all)
    {
        const auto value = processor.apvts.getRawParameterValue (id)->load();
        const auto range = processor.apvts.getParameterRange (id);
        FuzzSupport::require (value >= range.start && value <= range.end);
    }

    FuzzSupport::require (PresetFile::isStateBlob (after.getData(), after.getSize()));
    return 0;
}
