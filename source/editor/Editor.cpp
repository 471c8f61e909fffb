// The plug-in's window.
#include "Editor.h"

Editor::Editor (Tarsel& p)
    : juce::AudioProcessorEditor (p), processorRef (p)
{
    setSize (1100, 480);
}

void Editor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::darkgrey);
}
