// The plug-in's window: a hardware faceplate with six knobs, a bypass switch, the preset bar, a
// gain-reduction needle meter and level readouts.
#pragma once

#include "AccessibleReadings.h"
#include "EditorLayout.h"
#include "KeyboardFocus.h"
#include "Knob.h"
#include "MeterFeed.h"
#include "ParameterBinding.h"
#include "PixelLayer.h"
#include "PresetMenu.h"
#include "../look/Look.h"
#include "../xwake/XEventWake.h"
#include "../processor/Tarsel.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

class Editor final : public juce::AudioProcessorEditor,
                     public juce::Timer
{
public:
    explicit Editor (Tarsel&);
    ~Editor() override;

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;
    void parentHierarchyChanged() override;
    void childrenChanged() override;

    /** The host's display scale, which stays; at it the editor is no larger than the screen. */
    void setScaleFactor (float newScale) override;

    //==============================================================================
    /** What SAVE does with the chosen file, without the dialog: writes the state as a preset. When
        the file's extension had to be changed and a file of the new name exists, the user is asked
        first: the dialog only asked about the name that was typed.
    */
    void savePresetFile (const juce::File& chosen);

    /** What LOAD does with the chosen file, without the dialog: restores the preset's state. */
    void loadPresetFile (const juce::File& chosen);

    /** Shows a warning (title, message). An asynchronous message box; tests put their own here. */
    std::function<void (const juce::String&, const juce::String&)> showWarning;

    /** Asks (title, message) whether to replace a file, then calls back once with true for
        replacing. An asynchronous OK/Cancel box in the editor's look; tests put their own here.
    */
    std::function<void (const juce::String&, const juce::String&, std::function<void (bool)>)> askToReplace = [this] (const juce::String& title, const juce::String& message, std::function<void (bool)> answer) {
        showReplaceQuestion (title, message, std::move (answer));
    };

    /** Whether a host may size the editor's window itself (a VST3 view's canResize); the corner
        handle resizes it in every host. Ardour sizes a VST3 view's window itself when it may: it
        fixes the window's smallest size at the one the editor opened at and passes every size its
        window takes back to the editor, late, so that the handle could neither make the editor
        smaller nor drag it smoothly. When it may not, Ardour sizes its window to each of the
        editor's own requests instead, both ways. The VST3 view answers from this; the editor
        itself stays resizable, so that the view's size check keeps to its limits in every host.
    */
    static bool hostMaySizeTheWindow (juce::AudioProcessor::WrapperType, juce::PluginHostType::HostType) noexcept;

    /** How often the meter and readouts follow the processor, and how long a knob is hovered
        before its tip shows.
    */
    static constexpr int meterRefreshHz = 30;
    static constexpr int tooltipDelayMs = 650;

private:
    /** The editor is no element of its own for a screen reader: its controls and readings are
        the window's, as the faceplate shows them, without an unnamed element around them.
    */
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    /** Opens the native dialog for saving (true) or loading (false) a preset file. */
    void fileDialog (bool save);

    void writePresetFile (const juce::File& chosen, const juce::MemoryBlock& stateBlob);
    void showReplaceQuestion (const juce::String& title, const juce::String& message, std::function<void (bool)> answer);

    Tarsel& processorRef;
    vornhardware::Look look;
    juce::Image faceplate;

    // Before the controls, which it listens to, so that it outlives them.
    KeyboardFocus keyboard { *this };

    // The faceplate without its moving parts, and the meter's glass that lies over the needle,
    // rendered for the window's size and resolution; paint copies them.
    PixelLayer background, meterGlass;

    std::array<Knob, EditorLayout::numKnobs> knobs;
    std::array<juce::Label, EditorLayout::numKnobs> knobLabels;
    // The controls' bindings to the parameters; the timer shows changes made on other threads.
    std::vector<std::unique_ptr<KnobBinding>> knobAttachments;

    juce::ToggleButton bypassButton { "BYPASS" };
    std::unique_ptr<SwitchBinding> bypassAttachment;

    PresetMenu presetBox;

    // The knob parameters' values, those the preset menu last named a preset for, and the item it
    // named then (0: none) or that the user chose since.
    std::array<std::atomic<float>*, EditorLayout::numKnobs> knobValues {};
    std::array<float, EditorLayout::numKnobs> presetMenuValues {};
    int presetMenuItemId = 0;
    juce::TextButton saveButton { "SAVE" };
    juce::TextButton loadButton { "LOAD" };
    std::unique_ptr<juce::FileChooser> chooser;
    std::unique_ptr<juce::AlertWindow> replaceQuestion;  // drawn by the look, so it goes first

    juce::TooltipWindow tooltipWindow { this, tooltipDelayMs };

    // Written by the timer, read by paint, on the message thread only: the eased needle's value,
    // and what the moving parts show, worked out once per tick.
    float displayGainReductionDb = 0.0f;
    MeterFeed::Readings shown = MeterFeed::readingsFor (displayGainReductionDb, 0.0f, 0.0f);

    // What the meter and the readouts show, for a screen reader.
    AccessibleReadings readings { meterRefreshHz };

    // Once per tick, so that no event of the editor's window waits unhandled in the queue.
    XEventWake eventWake;

    // Where the faceplate lies in the window, worked out when the window's size changes.
    juce::Rectangle<int> faceplateArea { EditorLayout::designWidth, EditorLayout::designHeight };

    /** Names in the preset menu the factory preset the knobs are at, or "User preset", when
        they have moved since it last looked.
    */
    void showLoadedPreset();

    /** Caps the editor's largest size, the corner handle's too, where the screen ends at a scale,
        and makes a larger editor the largest that fits there.
    */
    void keepWithinScreen (float scale);

    juce::AffineTransform designToWindow() const;
    void renderLayers (float pixelScale);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Editor)
};
