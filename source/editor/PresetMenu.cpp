// The preset menu as a screen reader sees it.
#include "PresetMenu.h"

namespace
{
    /** The menu with its own title, description and help, its shown text as its value, and the
        framework's actions: pressing it or asking for its menu opens the list.
    */
    class PresetMenuAccessibility final : public juce::AccessibilityHandler
    {
    public:
        explicit PresetMenuAccessibility (juce::ComboBox& box)
            : juce::AccessibilityHandler (box, juce::AccessibilityRole::comboBox,
                                          juce::AccessibilityActions()
                                              .addAction (juce::AccessibilityActionType::press, [&box] { box.showPopup(); })
                                              .addAction (juce::AccessibilityActionType::showMenu, [&box] { box.showPopup(); }),
                                          { std::make_unique<ShownPreset> (box) }),
              menu (box)
        {
        }

        juce::AccessibleState getCurrentState() const override
        {
            const auto state = juce::AccessibilityHandler::getCurrentState().withExpandable();
            return menu.isPopupActive() ? state.withExpanded() : state.withCollapsed();
        }

    private:
        class ShownPreset final : public juce::AccessibilityTextValueInterface
        {
        public:
            explicit ShownPreset (juce::ComboBox& box) : shown (box) {}

            bool isReadOnly() const override { return true; }
            juce::String getCurrentValueAsString() const override { return shown.getText(); }
            void setValueAsString (const juce::String&) override {}

        private:
            juce::ComboBox& shown;

            JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShownPreset)
        };

        juce::ComboBox& menu;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetMenuAccessibility)
    };
}

std::unique_ptr<juce::AccessibilityHandler> PresetMenu::createAccessibilityHandler()
{
    return std::make_unique<PresetMenuAccessibility> (*this);
}
