// The host state blob: its bytes, round trips, foreign blobs and partial trees.
#include "../ProcessorRig.h"

#include <processor/ParameterIds.h>

#include <gtest/gtest.h>

namespace
{
    juce::MemoryBlock stateOf (Tarsel& processor)
    {
        juce::MemoryBlock blob;
        processor.getStateInformation (blob);
        return blob;
    }

    juce::MemoryBlock blobOf (const juce::String& xmlText)
    {
        juce::MemoryBlock blob;
        juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xmlText), blob);
        return blob;
    }

    /** The binary header of a state blob around any bytes, with or without the final zero. */
    juce::MemoryBlock headerAround (const juce::MemoryBlock& text, bool withTerminator = true)
    {
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        out.writeInt ((int) text.getSize());
        out.write (text.getData(), text.getSize());

        if (withTerminator)
            out.writeByte (0);

        return out.getMemoryBlock();
    }

    juce::MemoryBlock headerAround (const char* text)
    {
        return headerAround (juce::MemoryBlock (text, std::strlen (text)));
    }

    void restore (Tarsel& processor, const juce::MemoryBlock& blob)
    {
        processor.setStateInformation (blob.getData(), (int) blob.getSize());
    }

    std::vector<float> rawValues (const ProcessorRig& rig)
    {
        std::vector<float> values;
        for (const auto* id : ParameterIds::all)
            values.push_back (rig.raw (id));
        return values;
    }

    void setNonDefaults (ProcessorRig& rig)
    {
        rig.set (ParameterIds::threshold, -31.25f);
        rig.set (ParameterIds::ratio, 7.5f);
        rig.set (ParameterIds::attack, 2.5f);
        rig.set (ParameterIds::release, 1234.5f);
        rig.set (ParameterIds::makeup, -3.5f);
        rig.set (ParameterIds::mix, 0.25f);
        rig.set (ParameterIds::bypass, 1.0f);
    }
}

TEST (State, BlobLayoutOfAFreshInstance)
{
    Tarsel processor;
    const auto blob = stateOf (processor);
    const auto* bytes = static_cast<const juce::uint8*> (blob.getData());
    ASSERT_GT (blob.getSize(), 9u);

    EXPECT_EQ (juce::String::fromUTF8 ((const char*) bytes, 4), "VC2!");
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) blob.getSize() - 9);
    EXPECT_EQ (bytes[blob.getSize() - 1], 0);

    const juce::String text ((const char*) bytes + 8);
    EXPECT_FALSE (text.containsChar ('\n')) << "single-line XML";
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <TarselState>"));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "TarselState");
    EXPECT_EQ (xml->getNumAttributes(), 0);
    EXPECT_EQ (xml->getNumChildElements(), 7);

    for (const auto* id : ParameterIds::all)
    {
        const auto* child = xml->getChildByAttribute ("id", id);
        ASSERT_NE (child, nullptr) << id;
        EXPECT_EQ (child->getTagName(), "PARAM");
        EXPECT_TRUE (child->hasAttribute ("value"));
    }
}

TEST (State, RoundTripIntoTheSameAndASecondInstance)
{
    ProcessorRig source;
    setNonDefaults (source);
    const auto expected = rawValues (source);
    const auto blob = stateOf (source.processor);

    restore (source.processor, blob);
    EXPECT_EQ (rawValues (source), expected);

    ProcessorRig second;
    restore (second.processor, blob);
    EXPECT_EQ (rawValues (second), expected);
    EXPECT_EQ (stateOf (second.processor), blob) << "the restored instance writes the same bytes";
}

TEST (State, ForeignBlobsAreIgnoredSilently)
{
    ProcessorRig rig;
    setNonDefaults (rig);
    const auto expected = rawValues (rig);
    const auto good = stateOf (rig.processor);

    juce::MemoryBlock zeroLength (good);
    zeroLength[4] = zeroLength[5] = zeroLength[6] = zeroLength[7] = 0;

    static const char strayLeadByte[] = "<TarselState><PARAM id=\"ratio\" value=\"2\"/>\xff</TarselState>";
    static const char overlongForm[] = "<TarselState><PARAM id=\"ratio\" value=\"2\"/><PAR\xc1\xb2 id=\"attack\" value=\"5\"/></TarselState>";
    static const char cutOffSequence[] = "<TarselState><PARAM id=\"ratio\" value=\"2\"/></TarselState>\xe2\x82";
    const juce::String plainXml ("<TarselState><PARAM id=\"ratio\" value=\"2\"/></TarselState>");

    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        // clang-format off
        { "empty",            {} },
        { "eight bytes",      juce::MemoryBlock (good.getData(), 8) },
        { "no magic number",  juce::MemoryBlock (plainXml.toRawUTF8(), plainXml.getNumBytesAsUTF8()) },
        { "zero length",      zeroLength },
        { "not XML",          headerAround ("this is not XML at all") },
        { "not UTF-8",        headerAround (juce::MemoryBlock (strayLeadByte, sizeof (strayLeadByte) - 1)) },
        { "overlong UTF-8",   headerAround (juce::MemoryBlock (overlongForm, sizeof (overlongForm) - 1)) },
        { "cut-off UTF-8",    headerAround (juce::MemoryBlock (cutOffSequence, sizeof (cutOffSequence) - 1), false) },
        // clang-format on
        { "processing instruction", headerAround ("<TarselState><PARAM id=\"ratio\" value=\"2\"/><?x?>text</TarselState>") },
        // clang-format off
        { "document type",    headerAround ("<!DOCTYPE TarselState [<!ENTITY r \"ratio\">]><TarselState><PARAM id=\"&r;\" value=\"2\"/></TarselState>") },
        { "other root",       blobOf ("<OtherState><PARAM id=\"ratio\" value=\"2\"/></OtherState>") },
        { "truncated",        juce::MemoryBlock (good.getData(), 30) },
        // clang-format on
        { "repeated attribute", blobOf ("<TarselState><PARAM id=\"threshold\" id=\"ratio\" value=\"2\"/></TarselState>") },
    };

    for (const auto& [name, blob] : cases)
    {
        rig.processor.setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_EQ (rawValues (rig), expected) << name;
    }
}

namespace
{
    /** A state whose ratio is 2 with more inside its root: `inner` stands at the root's level. */
    juce::MemoryBlock stateAround (const juce::String& inner)
    {
        return headerAround (("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <TarselState><PARAM id=\"ratio\" value=\"2\"/>"
                              + inner + "</TarselState>")
                                 .toRawUTF8());
    }

    /** Elements nested so that the deepest lies this many levels down, the root being the first. */
    juce::String nestedTo (int depth)
    {
        return juce::String::repeatedString ("<a>", depth - 1) + juce::String::repeatedString ("</a>", depth - 1);
    }
}

// The framework's parser, and all that walks what it returns, recurse once per level of nesting:
// a deep enough text exhausts the stack of whatever thread a host restores a state on. What no
// state of this plug-in ever is, far deeper or far larger, is ignored before any parsing; markup
// that only looks deep (in a value, a comment, a CDATA section) and many elements side by side are
// not.
TEST (State, NestingOrSizeBeyondAnyStateIsIgnoredUnparsed)
{
    constexpr int deepestAccepted = 8;
    constexpr size_t largestAccepted = 1 << 20;

    const auto looksDeep = juce::String::repeatedString ("&lt;a&gt;", 5000);
    const auto sideBySide = juce::String::repeatedString ("<PARAM id=\"drive\" value=\"0.5\"/>", 20000);  // 660 kB
    const auto padding = juce::String::repeatedString ("x", (int) largestAccepted);
    // Apostrophe-quoted '>' is one byte here and four ("&gt;") once saved again.
    const auto growsWhenSaved = "<PARAM id='drive' value='" + juce::String::repeatedString (">", 300000) + "'/>";

    struct Case
    {
        const char* name;
        juce::MemoryBlock blob;
        bool accepted;
    };

    const Case cases[] = {
        // clang-format off
        { "as deep as a state may be",     stateAround (nestedTo (deepestAccepted)),                       true },
        { "one level deeper",              stateAround (nestedTo (deepestAccepted + 1)),                   false },
        { "100,000 levels",                stateAround (nestedTo (100000)),                                false },
        { "self-closed at the limit",      stateAround (nestedTo (deepestAccepted - 1).replace ("</a></a>", "<a/></a></a>", false)), true },
        { "markup in a value",             stateAround ("<PARAM id=\"drive\" value=\"" + looksDeep + "\"/>"),     true },
        { "markup in a quoted '>'",        stateAround ("<PARAM id=\"drive\" value='a>b'/>" + nestedTo (deepestAccepted - 1)), true },
        { "markup in a comment",           stateAround ("<!--" + juce::String::repeatedString ("<a>", 5000) + "-->"), true },
        { "markup in CDATA",               stateAround ("<b><![CDATA[" + juce::String::repeatedString ("<a>", 5000) + "]]></b>"), true },
        { "many elements side by side",    stateAround (sideBySide),                                       true },
        { "larger than a megabyte",        stateAround ("<!--" + padding + "-->"),                         false },
        { "larger once saved",             stateAround (growsWhenSaved),                                   false },
        // clang-format on
    };

    for (const auto& c : cases)
    {
        ProcessorRig rig;
        setNonDefaults (rig);
        auto expected = rawValues (rig);

        if (c.accepted)
            expected[1] = 2.0f;  // the ratio

        restore (rig.processor, c.blob);
        EXPECT_EQ (rawValues (rig), expected) << c.name << (c.accepted ? ": refused" : ": taken");
    }
}

TEST (State, RootNameIsComparedWithoutLetterCase)
{
    ProcessorRig rig;
    restore (rig.processor, blobOf ("<tarselstate><PARAM id=\"ratio\" value=\"2\"/></tarselstate>"));
    EXPECT_EQ (rig.raw (ParameterIds::ratio), 2.0f);
}

TEST (State, PartialTrees)
{
    ProcessorRig rig;
    rig.set (ParameterIds::makeup, 5.0f);

    // No makeup child: makeup keeps its current value.
    restore (rig.processor, blobOf ("<TarselState><PARAM id=\"ratio\" value=\"3\"/></TarselState>"));
    EXPECT_EQ (rig.raw (ParameterIds::ratio), 3.0f);
    EXPECT_EQ (rig.raw (ParameterIds::makeup), 5.0f);

    // A makeup child without a value: the default.
    restore (rig.processor, blobOf ("<TarselState><PARAM id=\"makeup\"/></TarselState>"));
    EXPECT_EQ (rig.raw (ParameterIds::makeup), 0.0f);

    // An unknown id changes nothing, values are snapped and clamped.
    const auto before = rawValues (rig);
    restore (rig.processor, blobOf ("<TarselState><PARAM id=\"drive\" value=\"9\"/></TarselState>"));
    EXPECT_EQ (rawValues (rig), before);

    restore (rig.processor, blobOf ("<TarselState><PARAM id=\"ratio\" value=\"99\"/>"
                                    "<PARAM id=\"threshold\" value=\"-20.004\"/></TarselState>"));
    EXPECT_EQ (rig.raw (ParameterIds::ratio), 12.0f);
    EXPECT_NEAR (rig.raw (ParameterIds::threshold), -20.0f, 1.0e-5f);
}

// A session saved by a newer build can hold parameters this one does not know. Saving it again
// here must keep them as they were, so the newer build still finds them; the known ones change
// as usual.
TEST (State, AParameterThisBuildDoesNotKnowSurvivesTheNextSave)
{
    ProcessorRig rig;
    restore (rig.processor, blobOf ("<TarselState><PARAM id=\"threshold\" value=\"-30\"/>"
                                    "<PARAM id=\"drive\" value=\"0.625\"/>"
                                    "<PARAM id=\"knee\" value=\"9\" curve=\"soft\"/></TarselState>"));
    ASSERT_EQ (rig.raw (ParameterIds::threshold), -30.0f);
    rig.set (ParameterIds::ratio, 6.0f);

    const auto saved = juce::AudioProcessor::getXmlFromBinary (stateOf (rig.processor).getData(), (int) stateOf (rig.processor).getSize());
    ASSERT_NE (saved, nullptr);

    const auto child = [&] (const char* id) { return saved->getChildByAttribute ("id", id); };
    ASSERT_NE (child ("drive"), nullptr) << saved->toString();
    EXPECT_EQ (child ("drive")->getStringAttribute ("value"), "0.625");
    ASSERT_NE (child ("knee"), nullptr) << saved->toString();
    EXPECT_EQ (child ("knee")->getStringAttribute ("value"), "9");
    EXPECT_EQ (child ("knee")->getStringAttribute ("curve"), "soft");
    EXPECT_EQ (child ("ratio")->getDoubleAttribute ("value"), 6.0);
    EXPECT_EQ (saved->getNumChildElements(), 9) << "the seven parameters and the two unknown";

    // And a second instance restoring that save keeps them for its own next save.
    Tarsel second;
    const auto blob = stateOf (rig.processor);
    restore (second, blob);
    EXPECT_EQ (stateOf (second), blob);
}

// A damaged or hostile state can carry "nan" where a number belongs. It reads as 0, like any other
// text that is not a number, so no parameter holds NaN, the saved state stays valid and the
// audio stays finite.
TEST (State, NotANumberReadsAsZero)
{
    ProcessorRig rig;
    restore (rig.processor, blobOf ("<TarselState><PARAM id=\"threshold\" value=\"nan\"/><PARAM id=\"ratio\" value=\"NaN\"/>"
                                    "<PARAM id=\"attack\" value=\"nan\"/><PARAM id=\"release\" value=\"nan\"/>"
                                    "<PARAM id=\"makeup\" value=\"nan\"/><PARAM id=\"mix\" value=\"nan\"/>"
                                    "<PARAM id=\"bypass\" value=\"nan\"/></TarselState>"));

    const float expected[] = { 0.0f, 1.0f, 1.0f, 50.0f, 0.0f, 0.0f, 0.0f };
    EXPECT_EQ (rawValues (rig), std::vector<float> (std::begin (expected), std::end (expected)));

    // The value-tree state applies every child in turn, so a second child of the same parameter
    // is read the same way.
    restore (rig.processor, blobOf ("<TarselState><PARAM id=\"release\" value=\"300\"/>"
                                    "<PARAM id=\"release\" value=\"nan\"/></TarselState>"));
    EXPECT_EQ (rawValues (rig), std::vector<float> (std::begin (expected), std::end (expected)));
    EXPECT_FALSE (juce::String::createStringFromData (stateOf (rig.processor).getData(), (int) stateOf (rig.processor).getSize())
                      .containsIgnoreCase ("nan"));

    const auto out = rig.run (ProcessorRig::samples (0.5), [] (int i) { return 0.5f * std::sin (0.02f * (float) i); });
    EXPECT_TRUE (std::isfinite (out));
}

// A host's stored state from an earlier build holds the state blob first, then what the framework's
// VST3 wrapper keeps of its own, which it removes before the processor sees the blob. The blob
// must keep restoring exactly the values it was saved with.
TEST (State, AStateStoredByAHostWithAnEarlierBuildRestoresItsExactValues)
{
    juce::MemoryBlock stored;
    ASSERT_TRUE (juce::File (TARSEL_FIXTURES).getChildFile ("host-state.bin").loadFileAsData (stored));
    ASSERT_GT (stored.getSize(), 9u);

    const auto blobSize = 9 + (size_t) juce::ByteOrder::littleEndianInt (static_cast<const char*> (stored.getData()) + 4);
    ASSERT_LE (blobSize, stored.getSize());

    ProcessorRig rig;
    restore (rig.processor, juce::MemoryBlock (stored.getData(), blobSize));

    const float expected[] = { -27.5f, 5.5f, 22.5f, 640.0f, 3.25f, 0.75f, 1.0f };
    EXPECT_EQ (rawValues (rig), std::vector<float> (std::begin (expected), std::end (expected)));
}
