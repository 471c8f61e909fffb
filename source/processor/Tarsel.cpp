// The processor shell: construction, buses and the host-facing operations.
#include "Tarsel.h"

#include "ParameterIds.h"
#include "../editor/Editor.h"

// Connects the host to the compressor: the constructor builds the parameters into apvts and keeps
// direct pointers to them, and both audio callbacks end in compressBlock, told apart by one flag.
// The host can run mono or stereo, with input and output alike. Bypass can arrive in two ways, as
// a parameter or as the host's separate callback.
Tarsel::Tarsel()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "TarselState", createParameterLayout())
{
    // These point at atomics owned by apvts, holding plain values in each knob's own unit, not 0
    // to 1. Audio code can then load them without looking up an ID, for as long as apvts lives.
    thresholdParam = apvts.getRawParameterValue (ParameterIds::threshold);
    ratioParam = apvts.getRawParameterValue (ParameterIds::ratio);
    attackParam = apvts.getRawParameterValue (ParameterIds::attack);
    releaseParam = apvts.getRawParameterValue (ParameterIds::release);
    makeupParam = apvts.getRawParameterValue (ParameterIds::makeup);
    mixParam = apvts.getRawParameterValue (ParameterIds::mix);
    bypassParam = apvts.getRawParameterValue (ParameterIds::bypass);
    bypassParameter = apvts.getParameter (ParameterIds::bypass);
}

//==============================================================================
const juce::String Tarsel::getName() const { return "Vorn Tarsel Opto"; }

bool Tarsel::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // A missing bus reads as the disabled (empty) set, which matches neither mono nor stereo.
    const auto input = layouts.getMainInputChannelSet();
    const auto output = layouts.getMainOutputChannelSet();

    // Mono in with stereo out stops here; two disabled buses are equal and pass, but match neither
    // set below.
    if (input != output)
        return false;

    if (output == juce::AudioChannelSet::mono())
        return true;

    return output == juce::AudioChannelSet::stereo();
}

//==============================================================================
void Tarsel::releaseResources() {}

void Tarsel::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    compressBlock (buffer, false);
}

void Tarsel::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Replaces the framework's default, which would skip compressBlock altogether.
    compressBlock (buffer, true);
}

double Tarsel::getTailLengthSeconds() const { return 0.0; }
bool Tarsel::acceptsMidi() const { return false; }
bool Tarsel::producesMidi() const { return false; }

juce::AudioProcessorParameter* Tarsel::getBypassParameter() const
{
    // Given a parameter here, JUCE's plug-in wrappers switch it and keep calling processBlock, not
    // processBlockBypassed.
    return bypassParameter;
}

//==============================================================================
int Tarsel::getNumPrograms() { return 1; }
int Tarsel::getCurrentProgram() { return 0; }
void Tarsel::setCurrentProgram (int) {}
const juce::String Tarsel::getProgramName (int) { return "Default"; }
void Tarsel::changeProgramName (int, const juce::String&) {}

//==============================================================================
juce::AudioProcessorEditor* Tarsel::createEditor() { return new Editor (*this); }
bool Tarsel::hasEditor() const { return true; }

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The caller takes ownership and deletes the processor.
    return new Tarsel();
}
