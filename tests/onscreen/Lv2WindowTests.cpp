// The LV2 plug-in's editor opened through JUCE's LV2 hosting in a real X window on the private
// display: it fills the host's window at the host's scale, and what the editor changes reaches the
// host's controls.
#include <host/BuiltBundle.h>
#include <windowrig/WindowRig.h>

#include <processor/ParameterIds.h>

#include <gtest/gtest.h>

using namespace windowrig;

namespace
{
    /** The faceplate's bottom-right screw sits this far in from the window's corner, at scale 1. */
    constexpr int screwInsetUnits = 20;
}

class Lv2Window : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (useVirtualDisplay()) << "Xvfb did not start";
        plugin = loadBuiltLv2 (48000.0, 480);
        ASSERT_NE (plugin, nullptr);
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
};

TEST_F (Lv2Window, FillsTheHostsWindowAtTheHostsScale)
{
    // Up to the largest that fits the private display's screen.
    for (const auto scale : { 1.0f, 1.25f, 1.5f })
    {
        SCOPED_TRACE (scale);
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->setScaleFactor (scale);
        HostWindow window (*editor);

        // The host's window takes the size the plug-in asks for: its faceplate at the scale.
        EXPECT_TRUE (waitFor ([&] { return editor->getWidth() == juce::roundToInt (1100 * scale)
                                        && editor->getHeight() == juce::roundToInt (480 * scale); }))
            << editor->getWidth() << "x" << editor->getHeight();

        // Drawn to the window's far side: the panel's frame is there, not the host's black.
        const auto farSide = [scale] (const juce::Image& shot) {
            return shot.getPixelAt (shot.getWidth() - (int) (screwInsetUnits * scale), shot.getHeight() / 2).getPerceivedBrightness() > 0.1f;
        };
        const auto shot = waitForFaceplate (*editor, scale, farSide);
        EXPECT_TRUE (showsFaceplate (shot, scale) && farSide (shot)) << "the faceplate does not fill the window";

        if (scale == 1.5f)
        {
            const auto file = juce::File (TARSEL_SCREENSHOT_DIR).getChildFile ("lv2-window-1.5x.png");
            file.deleteFile();
            juce::FileOutputStream out (file);
            EXPECT_TRUE (out.openedOk() && juce::PNGImageFormat().writeImageToStream (shot, out));
            std::cout << "screenshot: " << file.getFullPathName() << "\n";
        }

        closeEditor (window, editor);
    }
}

TEST_F (Lv2Window, WhatTheEditorChangesReachesTheHostsControls)
{
    // A host passes what the UI writes to the plug-in's ports with its audio.
    PacedAudio audio (*plugin);
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    HostWindow window (*editor);
    ASSERT_TRUE (showsFaceplate (waitForFaceplate (*editor, 1.0f), 1.0f));

    // A state saved by an earlier build holds no control values: the host's controls stay at their
    // defaults while the plug-in takes the state's settings. The open editor tells the host.
    juce::MemoryBlock stored;
    ASSERT_TRUE (juce::File (TARSEL_FIXTURES).getChildFile ("host-state.bin").loadFileAsData (stored));
    hostkit::setComponentState (*plugin, stored);

    const std::pair<const char*, float> expected[] = {
        { "threshold", -27.5f },
        { "ratio", 5.5f },
        { "attack", 22.5f },
        { "release", 640.0f },
        { "makeup", 3.25f },
        { "mix", 0.75f },
        { "bypass", 1.0f },
    };

    for (const auto& [id, value] : expected)
    {
        auto* control = hostkit::findParameter (*plugin, id);
        ASSERT_NE (control, nullptr) << id;
        const auto isSwitch = juce::String (id) == ParameterIds::bypass;
        const auto shown = [control, isSwitch] { return isSwitch ? control->getValue() : control->getText (control->getValue(), 32).getFloatValue(); };
        const auto wanted = value;  // a lambda may not capture a structured binding before C++20
        EXPECT_TRUE (waitFor ([&] { return std::abs (shown() - wanted) < 0.001f; })) << id << ": " << shown();
    }

    closeEditor (window, editor);
}
