// The host state: the value-tree state of the parameters as a binary XML blob.
#include "Tarsel.h"

#include "ParameterIds.h"
#include "ParameterText.h"
#include "StateBlob.h"

#include <vector>

void Tarsel::getStateInformation (juce::MemoryBlock& destData)
{
    if (const auto xml = apvts.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

namespace
{
    // A value tree has no text, and the framework asserts when told to make one of an XML text
    // element. A state of ours holds none; text in a foreign one is dropped, as the framework's
    // release build drops it.
    void removeText (juce::XmlElement& element)
    {
        element.deleteAllTextElements();

        for (auto* child : element.getChildIterator())
            removeText (*child);
    }
}

juce::ValueTree Tarsel::stateToRestore (const void* data, int sizeInBytes)
{
    // Blobs that are not ours are ignored without a word: the host may hand us anything.
    const auto xml = StateBlob::read (data, (size_t) juce::jmax (0, sizeInBytes));

    if (xml == nullptr)
        return {};

    removeText (*xml);  // the reader has bounded the nesting
    auto tree = juce::ValueTree::fromXml (*xml);

    // Stored values are read as decimal numbers, so "nan" cannot reach a parameter. Every child is
    // read, not just the first for each ID: the value-tree state applies them all, in order.
    for (auto child : tree)
        if (child.hasProperty ("value") && apvts.getParameter (child["id"].toString()) != nullptr)
            child.setProperty ("value", ParameterText::readStored (child["value"].toString()), nullptr);

    // A parameter the state does not name keeps its current value. The value-tree state would
    // give it a fresh child and so its default; an explicit child with the current value avoids it.
    for (const auto* id : ParameterIds::all)
    {
        if (! tree.getChildWithProperty ("id", id).isValid())
        {
            juce::ValueTree child ("PARAM");
            child.setProperty ("id", id, nullptr);
            child.setProperty ("value", apvts.getRawParameterValue (id)->load(), nullptr);
            tree.appendChild (child, nullptr);
        }
    }

    // Taken only if its next save can be read back: the children this build does not know are
    // saved again as they came, and an attribute's characters can grow when escaped for writing.
    // Each parameter's value is written anew, a few bytes longer at most.
    constexpr size_t roomForTheValues = ParameterIds::all.size() * 32;
    juce::MemoryBlock asSaved;

    if (const auto saved = tree.createXml())
        copyXmlToBinary (*saved, asSaved);

    if (asSaved.getSize() + roomForTheValues > StateBlob::maxSizeInBytes)
        return {};

    return tree;
}

void Tarsel::setStateInformation (const void* data, int sizeInBytes)
{
    if (const auto tree = stateToRestore (data, sizeInBytes); tree.isValid())
        apvts.replaceState (tree);
}

void Tarsel::restoreStateAsEdit (const void* data, int sizeInBytes)
{
    const auto tree = stateToRestore (data, sizeInBytes);

    if (! tree.isValid())
        return;

    // The value-tree state sets a parameter, and so tells the host, for each of its children whose
    // value is not the parameter's value of the moment (a child without one stands for the
    // default): those are the parameters the state changes, each inside a gesture around it.
    std::vector<juce::RangedAudioParameter*> changed;

    for (const auto* id : ParameterIds::all)
    {
        auto* parameter = apvts.getParameter (id);
        const auto current = apvts.getRawParameterValue (id)->load();
        const auto defaultValue = parameter->convertFrom0to1 (parameter->getDefaultValue());

        for (const auto& child : tree)
        {
            if (child["id"].toString() == id && (float) child.getProperty ("value", defaultValue) != current)
            {
                changed.push_back (parameter);
                break;
            }
        }
    }

    for (auto* parameter : changed)
        parameter->beginChangeGesture();

    apvts.replaceState (tree);

    for (auto* parameter : changed)
        parameter->endChangeGesture();
}
