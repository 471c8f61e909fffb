// The preset menu as a screen reader sees it: a combo box named "Preset" whose value is the preset
// it shows.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The framework's combo box, named by its title rather than by the text it shows (which would
    name it "User preset" after a preset file is loaded).
*/
class PresetMenu final : public juce::ComboBox
{
public:
    PresetMenu() = default;

private:
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetMenu)
};
