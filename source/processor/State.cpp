// The host state: the value-tree state of the parameters as a binary XML blob.
#include "Tarsel.h"

#include "ParameterIds.h"
#include "StateBlob.h"

void Tarsel::getStateInformation (juce::MemoryBlock& destData)
{
    if (const auto xml = apvts.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void Tarsel::setStateInformation (const void* data, int sizeInBytes)
{
    // Blobs that are not ours are ignored without a word: the host may hand us anything.
    const auto xml = StateBlob::read (data, (size_t) juce::jmax (0, sizeInBytes));

    if (xml == nullptr)
        return;

    auto tree = juce::ValueTree::fromXml (*xml);

    for (const auto* id : ParameterIds::all)
    {
        auto child = tree.getChildWithProperty ("id", id);

        // A parameter the state does not name keeps its current value. The value-tree state would
        // give it a fresh child and so its default; an explicit child with the current value avoids it.
        if (! child.isValid())
        {
            child = juce::ValueTree ("PARAM");
            child.setProperty ("id", id, nullptr);
            child.setProperty ("value", apvts.getRawParameterValue (id)->load(), nullptr);
            tree.appendChild (child, nullptr);
        }
        else if (child.hasProperty ("value"))
        {
            // Stored values are read like typed ones, so "nan" cannot reach a parameter.
            child.setProperty ("value", parameterValueFromText (child["value"].toString()), nullptr);
        }
    }

    apvts.replaceState (tree);
}
