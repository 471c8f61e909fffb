// A session by keyboard alone after one click, in either format's built bundle in a real window
// driven through the X server: Tab goes round every control in the faceplate's order with the
// focus ring on each, a value is typed, a preset is saved and loaded through the framework's own
// file dialog, and a factory preset is chosen from the menu; after each the keyboard is where it
// was.
#include <host/BuiltBundle.h>  // GoogleTest, before the X headers, which define None

#include "FocusOnScreen.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace windowrig;
using namespace focusonscreen;

class KeyboardOnly : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (useVirtualDisplay()) << "Xvfb did not start";
        ASSERT_TRUE (input.works()) << "no XTEST on the private display";

        plugin = loadBuilt (GetParam(), 48000.0, PacedAudio::blockSize);
        ASSERT_NE (plugin, nullptr);
        audio = std::make_unique<PacedAudio> (*plugin);  // an LV2 host applies its UI's values with a block

        editor.reset (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        window = std::make_unique<HostWindow> (*editor);
        ASSERT_TRUE (showsFaceplate (waitForFaceplate (*editor, 1.0f), 1.0f)) << "faceplate never appeared";
    }

    void TearDown() override
    {
        if (window != nullptr)
            closeEditor (*window, editor);

        window.reset();
        audio.reset();
        setenv ("PATH", path.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

    /** A parameter in its own units, as the host reads it back in the plug-in's text. */
    float value (const char* id) { return hostkit::findParameter (*plugin, id)->getCurrentValueAsText().getFloatValue(); }

    bool valueBecomes (const char* id, float expected)
    {
        constexpr float textTolerance = 0.005f;  // the text has two decimals
        return waitFor ([&] { return std::abs (value (id) - expected) < textTolerance; });
    }

    void tab (const char* to, bool backwards = false)
    {
        input.key (XK_Tab, backwards ? std::initializer_list<KeySym> { XK_Shift_L } : std::initializer_list<KeySym> {});
        ASSERT_TRUE (ringComesTo (*editor, stop (to))) << "no focus ring on " << to;
    }

    /** Waits for the framework's file dialog of that title, types a path into its file name box
        and takes it: Return goes to the file's folder, a second takes the file.
    */
    ::testing::AssertionResult inTheDialog (const juce::String& title, const juce::File& file)
    {
        if (! waitFor ([&] { return windowShown (input.display, title); }))
            return ::testing::AssertionFailure() << "no dialog \"" << title << "\"";

        input.type (file.getFullPathName().toRawUTF8());
        input.key (XK_Return);
        input.key (XK_Return);
        return ::testing::AssertionSuccess();
    }

    FakeInput input;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<PacedAudio> audio;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<HostWindow> window;

    const juce::String path = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    const juce::File folder = juce::File ("/tmp").getChildFile ("tk-" + juce::Uuid().toString().substring (0, 8));  // typed
};

TEST_P (KeyboardOnly, EveryControlIsReachedAndOperatedAfterOneClick)
{
    // The framework's own dialog: no desktop dialog program (zenity, kdialog) may answer instead,
    // out of the test's reach.
    setenv ("PATH", "/nonexistent", 1);
    ASSERT_TRUE (folder.createDirectory());
    const auto preset = folder.getChildFile ("keys.vornpreset");

    // The one click, on the faceplate between the controls: the first control takes the keyboard.
    input.click (editor->getScreenPosition() + juce::Point<int> (200, 240));
    ASSERT_TRUE (ringComesTo (*editor, stop ("the menu")));

    // Round every stop and back to the menu.
    auto stops = tabStops();
    stops.push_back (stops.front());

    for (size_t i = 1; i < stops.size(); ++i)
        ASSERT_NO_FATAL_FAILURE (tab (stops[i].name.toRawUTF8()));

    // THRESHOLD's value box: -20 typed, and the keyboard back on the knob, which Up turns.
    for (const auto* to : { "SAVE", "LOAD", "BYPASS", "THRESHOLD", "THRESHOLD's value box" })
        ASSERT_NO_FATAL_FAILURE (tab (to));

    input.typeAndEnter ("-20");
    EXPECT_TRUE (valueBecomes ("threshold", -20.0f)) << value ("threshold");
    EXPECT_TRUE (ringComesTo (*editor, stop ("THRESHOLD")));
    input.key (XK_Up);
    EXPECT_TRUE (valueBecomes ("threshold", -19.52f)) << value ("threshold");

    // SAVE by Space; the keyboard back on SAVE.
    for (const auto* to : { "BYPASS", "LOAD", "SAVE" })
        ASSERT_NO_FATAL_FAILURE (tab (to, true));

    input.key (XK_space);
    ASSERT_TRUE (inTheDialog ("Save Tarsel preset", preset));
    EXPECT_TRUE (waitFor ([&] { return preset.existsAsFile(); })) << preset.getFullPathName();
    EXPECT_TRUE (ringComesTo (*editor, stop ("SAVE")));

    // The knob to its foot, then LOAD by Return brings the saved value back.
    for (const auto* to : { "LOAD", "BYPASS", "THRESHOLD" })
        ASSERT_NO_FATAL_FAILURE (tab (to));

    input.key (XK_Home);
    EXPECT_TRUE (valueBecomes ("threshold", -48.0f)) << value ("threshold");

    for (const auto* to : { "BYPASS", "LOAD" })
        ASSERT_NO_FATAL_FAILURE (tab (to, true));

    input.key (XK_Return);
    ASSERT_TRUE (inTheDialog ("Load Tarsel preset", preset));
    EXPECT_TRUE (valueBecomes ("threshold", -19.52f)) << value ("threshold");
    EXPECT_TRUE (ringComesTo (*editor, stop ("LOAD")));

    // The menu, which shows "User preset" and so has no item marked: Space opens it, Down marks
    // the first item, "Default", and Return chooses it.
    for (const auto* to : { "SAVE", "the menu" })
        ASSERT_NO_FATAL_FAILURE (tab (to, true));

    const auto firstItem = editor->getScreenPosition() + juce::Point<int> (685, 87);
    const auto menuShown = [&] { return grabScreen ({ firstItem.x, firstItem.y, 1, 1 }).getPixelAt (0, 0).getPerceivedBrightness() < 0.4f; };
    input.key (XK_space);
    ASSERT_TRUE (waitFor (menuShown)) << "Space did not open the menu";
    input.key (XK_Down);
    input.key (XK_Return);
    EXPECT_TRUE (waitFor ([&] { return ! menuShown(); })) << "the menu did not close";
    EXPECT_TRUE (valueBecomes ("threshold", -18.0f)) << value ("threshold");
    EXPECT_TRUE (valueBecomes ("ratio", 4.0f)) << value ("ratio");
    ASSERT_NO_FATAL_FAILURE (tab ("SAVE"));

    hostkit::findParameter (*plugin, "threshold")->setValueNotifyingHost (hostkit::findParameter (*plugin, "threshold")->getDefaultValue());
}

INSTANTIATE_TEST_SUITE_P (Formats, KeyboardOnly, ::testing::Values (TARSEL_BUNDLE, TARSEL_LV2_BUNDLE),
                          [] (const auto& tested) { return std::string (juce::String (tested.param).endsWith (".lv2") ? "LV2" : "VST3"); });
