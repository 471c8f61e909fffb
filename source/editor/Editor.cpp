// The plug-in's window: construction, layout and the meter feed.
#include "Editor.h"

#include "EditorLayout.h"
#include "FaceplateTexture.h"
#include "FactoryPresets.h"
#include "MeterFeed.h"
#include "../look/Palette.h"
#include "../processor/ParameterIds.h"

#include <limits>

namespace
{
    struct KnobTexts
    {
        const char* caption;
        const char* suffix;
        const char* title;        // what a screen reader calls it
        const char* description;  // and what it says it does
    };

    // Index order of the knobs, their captions and attachments, left to right.
    constexpr KnobTexts knobTexts[] = {
        { "THRESHOLD", " dB", "Threshold", "The level above which the gain is reduced" },
        { "RATIO", ":1", "Ratio", "How much a level above the threshold is reduced" },
        { "ATTACK", " ms", "Attack", "How fast the gain reduction sets in" },
        { "RELEASE", " ms", "Release", "How fast the gain recovers after peaks" },
        { "MAKEUP", " dB", "Makeup", "The gain added after compression" },
        { "MIX", "", "Mix", "The share of the compressed signal in the output" },
    };

    constexpr const char* knobKeys = "Arrow keys turn it in small steps, with Shift in the finest, Page Up and Page Down in "
                                     "large ones, Home and End to its ends; Tab leads to its value box for typing.";

    static_assert (std::size (knobTexts) == EditorLayout::numKnobs, "every knob parameter needs its caption and suffix");

    // The factory presets are the menu's items from this ID on, in their order; 0 selects nothing.
    constexpr int firstPresetItemId = 1;

    constexpr const char* knobTip = ": drag to adjust; Shift-drag for fine control; double-click to reset; click value to type.";
}

Editor::Editor (Tarsel& p)
    : juce::AudioProcessorEditor (p),
      showWarning ([this] (const juce::String& title, const juce::String& message) {
          juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message, {}, nullptr,
                                                  juce::ModalCallbackFunction::create ([safeThis = juce::Component::SafePointer<Editor> (this)] (int) {
                                                      if (safeThis != nullptr)
                                                          safeThis->keyboard.giveBack();
                                                  }));
      }),
      processorRef (p)
{
    setLookAndFeel (&look);
    faceplate = buildFaceplateTexture();

    auto& apvts = processorRef.apvts;

    for (size_t i = 0; i < knobs.size(); ++i)
    {
        auto& knob = knobs[i];
        const auto* id = ParameterIds::knobs[i];
        const juce::String caption (knobTexts[i].caption);

        addAndMakeVisible (knob);
        knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, EditorLayout::knobTextBoxWidth, EditorLayout::knobTextBoxHeight);
        knob.setTextValueSuffix (knobTexts[i].suffix);
        knob.setName (caption);
        knob.setTooltip (caption + knobTip);
        knob.setWantsKeyboardFocus (true);
        knob.setTitle (knobTexts[i].title);
        knob.setDescription (knobTexts[i].description);
        knob.setHelpText (knobKeys);

        auto* parameter = apvts.getParameter (id);
        knobValues[i] = apvts.getRawParameterValue (id);
        knob.setDoubleClickReturnValue (true, parameter->convertFrom0to1 (parameter->getDefaultValue()),
                                        juce::ModifierKeys::altModifier);

        knobAttachments.push_back (std::make_unique<KnobBinding> (*parameter, knob));

        auto& label = knobLabels[i];
        addAndMakeVisible (label);
        label.setText (caption, juce::dontSendNotification);
        label.setJustificationType (juce::Justification::centred);
        label.setColour (juce::Label::textColourId, vornhardware::palette::labelInk);
        label.setFont (EditorLayout::faceplateFont (EditorLayout::knobCaptionHeight));

        // The knob carries its caption as its title: a screen reader reads it once, with the knob.
        label.setAccessible (false);
    }

    addAndMakeVisible (bypassButton);
    bypassButton.setColour (juce::ToggleButton::textColourId, vornhardware::palette::bypassInk);
    bypassAttachment = std::make_unique<SwitchBinding> (*apvts.getParameter (ParameterIds::bypass), bypassButton);

    addAndMakeVisible (presetBox);
    presetBox.addItemList (FactoryPresets::names(), firstPresetItemId);
    presetMenuValues.fill (std::numeric_limits<float>::quiet_NaN());  // equal to no value: the menu looks now
    showLoadedPreset();
    presetBox.onChange = [this] {
        presetMenuItemId = presetBox.getSelectedId();
        FactoryPresets::apply (processorRef.apvts, presetMenuItemId);
    };

    addAndMakeVisible (saveButton);
    addAndMakeVisible (loadButton);
    saveButton.onClick = [this] { fileDialog (true); };
    loadButton.onClick = [this] { fileDialog (false); };

    presetBox.setTitle ("Preset");
    presetBox.setDescription ("The factory presets, or the name of a loaded preset file");
    presetBox.setHelpText ("Up and Down choose the previous or next preset; Return or Space opens the list.");
    saveButton.setDescription ("Writes the settings to a preset file");
    loadButton.setDescription ("Reads the settings from a preset file");
    bypassButton.setDescription ("Passes the signal through unprocessed");

    for (auto* element : readings.all())
        addAndMakeVisible (*element);

    // A screen reader goes through the faceplate as it reads, top to bottom and left to right; the
    // keyboard goes the same way through what takes it. The knobs follow with their value boxes.
    {
        int order = 0;

        for (juce::Component* c : { (juce::Component*) &presetBox, (juce::Component*) &saveButton, (juce::Component*) &loadButton,
                                    (juce::Component*) &readings.gainReduction, (juce::Component*) &readings.inputLevel,
                                    (juce::Component*) &readings.outputLevel, (juce::Component*) &bypassButton })
            c->setExplicitFocusOrder (++order);

        for (auto& knob : knobs)
            knob.setExplicitFocusOrder (++order);
    }

    for (juce::Component* c : { (juce::Component*) &presetBox, (juce::Component*) &saveButton, (juce::Component*) &loadButton, (juce::Component*) &bypassButton })
        keyboard.pressWithSpace (*c);

    keyboard.watchMenu (presetBox);

    // A click on the faceplate itself leaves the keyboard where it was.
    setMouseClickGrabsKeyboardFocus (false);

    setResizable (true, true);
    setResizeLimits (EditorLayout::minimumWidth, EditorLayout::minimumHeight,
                     EditorLayout::maximumWidth, EditorLayout::maximumHeight);
    getConstrainer()->setFixedAspectRatio (EditorLayout::aspectRatio);

    setOpaque (true);  // the faceplate covers the whole window: nothing behind it is drawn
    setSize (EditorLayout::designWidth, EditorLayout::designHeight);
    keepWithinScreen (1.0f);

    startTimerHz (meterRefreshHz);
}

Editor::~Editor()
{
    stopTimer();
    setLookAndFeel (nullptr);
}

bool Editor::hostMaySizeTheWindow (juce::AudioProcessor::WrapperType wrapper, juce::PluginHostType::HostType host) noexcept
{
    return ! (wrapper == juce::AudioProcessor::wrapperType_VST3 && host == juce::PluginHostType::Ardour);
}

void Editor::setScaleFactor (float newScale)
{
    juce::AudioProcessorEditor::setScaleFactor (newScale);
    keepWithinScreen (newScale);
}

void Editor::keepWithinScreen (float scale)
{
    // On the constrainer itself, which the corner handle and the VST3 view's size check use.
    const auto largest = EditorLayout::largestFitting (EditorLayout::screenRoom (*this), scale);
    getConstrainer()->setSizeLimits (EditorLayout::minimumWidth, EditorLayout::minimumHeight, largest.x, largest.y);
    setBoundsConstrained (getBounds());
}

//==============================================================================
void Editor::resized()
{
    faceplateArea = EditorLayout::faceplateArea (getWidth(), getHeight());
    const auto bounds = EditorLayout::boundsFor (getWidth(), getHeight());

    for (size_t i = 0; i < knobs.size(); ++i)
    {
        knobLabels[i].setBounds (bounds.captions[i]);
        knobs[i].setBounds (bounds.knobs[i]);
    }

    presetBox.setBounds (bounds.presetBox);
    saveButton.setBounds (bounds.saveButton);
    loadButton.setBounds (bounds.loadButton);
    bypassButton.setBounds (bounds.bypassButton);

    // Where the readings are painted, with no area of their own (see ReadingElement).
    const auto toWindow = designToWindow();
    const std::pair<ReadingElement*, juce::Rectangle<float>> readingAreas[] = {
        { &readings.gainReduction, EditorLayout::meterArea },
        { &readings.inputLevel, EditorLayout::inputReadoutBox },
        { &readings.outputLevel, EditorLayout::outputReadoutBox },
    };

    for (const auto& [element, area] : readingAreas)
        element->setBounds (juce::Rectangle<int>().withPosition (area.transformedBy (toWindow).getPosition().toInt()));

    // Rendered for the new size by the next paint: a window is often sized several times before
    // it shows (the constructor's limits and size, a host's scale and its own size).
    background.clear();
    meterGlass.clear();
}

void Editor::parentHierarchyChanged()
{
    keyboard.followWindow();
}

void Editor::childrenChanged()
{
    // The corner handle is for the mouse alone; the framework makes it anew with new size limits.
    if (resizableCorner != nullptr)
        resizableCorner->setAccessible (false);
}

std::unique_ptr<juce::AccessibilityHandler> Editor::createAccessibilityHandler()
{
    return createIgnoredAccessibilityHandler (*this);
}

void Editor::showLoadedPreset()
{
    // A chosen item whose change message has not arrived yet is left for it to apply.
    if (presetBox.getSelectedId() != presetMenuItemId)
        return;

    // The knobs move by hand, by the host, by automation or from a loaded file; reading them here
    // covers all of these without listening on the audio thread, where automation arrives.
    std::array<float, EditorLayout::numKnobs> values;

    for (size_t i = 0; i < values.size(); ++i)
        values[i] = knobValues[i]->load();

    if (values == presetMenuValues)
        return;

    presetMenuValues = values;

    // No notification: naming a preset must not apply it. With nothing selected, choosing any
    // item applies it.
    presetMenuItemId = FactoryPresets::itemIdMatching (values);

    if (presetMenuItemId >= firstPresetItemId)
    {
        presetBox.setSelectedId (presetMenuItemId, juce::dontSendNotification);
    }
    else
    {
        presetBox.setSelectedId (0, juce::dontSendNotification);
        presetBox.setText ("User preset", juce::dontSendNotification);
    }
}

void Editor::timerCallback()
{
    for (auto& binding : knobAttachments)
        binding->refresh();

    bypassAttachment->refresh();
    showLoadedPreset();

    displayGainReductionDb = MeterFeed::easedGainReduction (displayGainReductionDb, processorRef.meterGainReductionDb.load());
    const auto inputPeak = processorRef.meterInputPeak.load(), outputPeak = processorRef.meterOutputPeak.load();
    auto next = MeterFeed::readingsFor (displayGainReductionDb, inputPeak, outputPeak);

    // Only the areas that show a different picture: the rest of the window, its controls
    // included, keeps its pixels.
    const auto toWindow = designToWindow();

    for (const auto& area : MeterFeed::changedAreas (shown, next))
        repaint (area.transformedBy (toWindow).getSmallestIntegerContainer().expanded (1));

    shown = std::move (next);
    readings.follow (displayGainReductionDb, inputPeak, outputPeak);
    keyboard.tick();

    if (auto* peer = getPeer())
        eventWake.wake ((unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle());

#if JUCE_WINDOWS
    // The framework's Windows windows send the repaints asked of them only at a display's vertical
    // blank, which some systems never report for the plug-in's window (Wine, a session without a
    // display adapter): the editor then showed nothing new, and after a host changed its scale the
    // first picture stayed in the corner over the new one. Sending them at every tick as well
    // costs a look at the window's messages when nothing is waiting.
    if (auto* peer = getPeer())
        peer->performAnyPendingRepaintsNow();
#endif
}
