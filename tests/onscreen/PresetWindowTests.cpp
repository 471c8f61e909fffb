// The preset bar's own windows, in-process on a private X display: the save dialog's warning before
// it returns a file that exists, and the editor's "Replace preset?" box answered with its buttons,
// with Escape, or left open while the host closes the editor.
// GoogleTest before the X headers, which define None.
#include <gtest/gtest.h>

#include <editor/Editor.h>
#include <windowrig/VirtualDisplay.h>
#include <windowrig/WindowRig.h>

#include <cstdlib>
#include <functional>

// The X headers name an event KeyPress; the framework's class of that name is meant here.
#undef KeyPress

using namespace windowrig;

namespace
{
    /** The window that takes the user's input now: a box or a dialog in front of the editor. */
    template <typename WindowType>
    WindowType* frontWindow()
    {
        return dynamic_cast<WindowType*> (juce::Component::getCurrentlyModalComponent());
    }

    /** A button of a window or of anything inside it, found by its text. */
    juce::Button* buttonIn (juce::Component& window, const juce::String& text)
    {
        if (auto* button = dynamic_cast<juce::Button*> (&window); button != nullptr && button->getButtonText() == text)
            return button;

        for (auto* child : window.getChildren())
            if (auto* found = buttonIn (*child, text))
                return found;

        return nullptr;
    }

    template <typename ComponentType>
    ComponentType* childOf (juce::Component& window)
    {
        for (auto* child : window.getChildren())
        {
            if (auto* c = dynamic_cast<ComponentType*> (child))
                return c;

            if (auto* found = childOf<ComponentType> (*child))
                return found;
        }

        return nullptr;
    }

    /** Waits until the window in front is of a type (or no window is, for nullptr). */
    template <typename WindowType>
    bool frontBecomes (WindowType* expected)
    {
        return waitFor ([expected] { return frontWindow<WindowType>() == expected; });
    }

    template <typename WindowType>
    WindowType* waitForFront()
    {
        waitFor ([] { return frontWindow<WindowType>() != nullptr; });
        return frontWindow<WindowType>();
    }
}

/** An editor in a host's window, and a folder holding an older preset named warm.vornpreset. */
class PresetWindows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (useVirtualDisplay()) << "Xvfb did not start";
        ASSERT_TRUE (folder.createDirectory());
        ASSERT_TRUE (existing.replaceWithText (oldContent));

        editor.reset (dynamic_cast<Editor*> (processor.createEditor()));
        ASSERT_NE (editor, nullptr);
        window = std::make_unique<HostWindow> (*editor);
        handleWaitingEvents();
    }

    void TearDown() override
    {
        if (window != nullptr)
        {
            std::unique_ptr<juce::AudioProcessorEditor> closing (editor.release());
            closeEditor (*window, closing);
        }

        window.reset();
        folder.deleteRecursively();
    }

    juce::MemoryBlock state()
    {
        juce::MemoryBlock blob;
        processor.getStateInformation (blob);
        return blob;
    }

    const juce::String oldContent { "an older preset" };
    const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tarsel-windows-" + juce::Uuid().toString());
    const juce::File existing = folder.getChildFile ("warm.vornpreset");

    Tarsel processor;
    std::unique_ptr<Editor> editor;
    std::unique_ptr<HostWindow> window;
};

TEST_F (PresetWindows, TheReplaceQuestionIsAnsweredByItsButtonsAndEscape)
{
    struct Answer
    {
        const char* name;
        std::function<void (juce::AlertWindow&)> give;
        bool replaces;
    };

    const Answer answers[] = {
        { "Replace", [] (juce::AlertWindow& box) { buttonIn (box, "Replace")->triggerClick(); }, true },
        { "Cancel", [] (juce::AlertWindow& box) { buttonIn (box, "Cancel")->triggerClick(); }, false },
        // Escape as the box gets it from the keyboard.
        { "Escape", [] (juce::AlertWindow& box) { static_cast<juce::Component&> (box).keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); }, false },
    };

    for (const auto& answer : answers)
    {
        SCOPED_TRACE (answer.name);
        ASSERT_TRUE (existing.replaceWithText (oldContent));
        const auto atSave = state();

        // "warm" becomes warm.vornpreset, which exists: the editor asks in a box of its own.
        editor->savePresetFile (folder.getChildFile ("warm"));

        auto* box = waitForFront<juce::AlertWindow>();
        ASSERT_NE (box, nullptr) << "no question in front of the editor";
        EXPECT_EQ (box->getName(), "Replace preset?");
        EXPECT_TRUE (box->isShowing());
        ASSERT_NE (buttonIn (*box, "Replace"), nullptr);
        ASSERT_NE (buttonIn (*box, "Cancel"), nullptr);
        EXPECT_EQ (existing.loadFileAsString(), oldContent) << "nothing written before the answer";

        answer.give (*box);

        EXPECT_TRUE (frontBecomes<juce::AlertWindow> (nullptr)) << "the box is still open";
        juce::MemoryBlock written;
        ASSERT_TRUE (existing.loadFileAsData (written));

        if (answer.replaces)
        {
            EXPECT_EQ (written, atSave);
        }
        else
        {
            EXPECT_EQ (written.toString(), oldContent);
        }
    }
}

TEST_F (PresetWindows, ClosingTheEditorWhileTheQuestionIsOpenWritesNothing)
{
    editor->savePresetFile (folder.getChildFile ("warm.txt"));
    ASSERT_NE (waitForFront<juce::AlertWindow>(), nullptr) << "no question in front of the editor";

    std::unique_ptr<juce::AudioProcessorEditor> closing (editor.release());
    closeEditor (*window, closing);
    window.reset();
    handleWaitingEvents();

    EXPECT_EQ (frontWindow<juce::AlertWindow>(), nullptr) << "the box outlived its editor";
    EXPECT_EQ (existing.loadFileAsString(), oldContent);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

// The save dialog is launched with the framework's overwrite warning, the only guard when the
// typed name already ends in ".vornpreset". The framework's own dialog shows it; a desktop's
// dialog program (zenity, kdialog) gets the same flag but runs outside the test's reach, so the
// test hides them from the framework.
TEST_F (PresetWindows, TheSaveDialogWarnsBeforeItReturnsAFileThatExists)
{
    const auto path = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    setenv ("PATH", "/nonexistent", 1);
    const auto dialogProgramFound = juce::FileChooser::isPlatformDialogAvailable();
    setenv ("PATH", path.toRawUTF8(), 1);
    ASSERT_FALSE (dialogProgramFound) << "a desktop dialog program was found before the test hid them";

    auto* save = buttonIn (*editor, "SAVE");
    ASSERT_NE (save, nullptr);
    save->triggerClick();

    auto* dialog = waitForFront<juce::FileChooserDialogBox>();
    ASSERT_NE (dialog, nullptr) << "no save dialog";
    EXPECT_EQ (dialog->getName(), "Save Tarsel preset");

    auto* browser = childOf<juce::FileBrowserComponent> (*dialog);
    ASSERT_NE (browser, nullptr);
    browser->setFileName (existing.getFullPathName());
    ASSERT_EQ (browser->getSelectedFile (0), existing);

    auto* saveInDialog = buttonIn (*dialog, "Save");
    ASSERT_NE (saveInDialog, nullptr);
    saveInDialog->triggerClick();

    auto* warning = waitForFront<juce::AlertWindow>();
    ASSERT_NE (warning, nullptr) << "the dialog returned an existing file without a warning";
    EXPECT_EQ (warning->getName(), "File already exists");

    // Declined: back in the dialog, which is then cancelled; the file is as it was.
    buttonIn (*warning, "Cancel")->triggerClick();
    ASSERT_TRUE (frontBecomes (dialog));
    buttonIn (*dialog, "Cancel")->triggerClick();

    EXPECT_TRUE (waitFor ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));
    EXPECT_EQ (existing.loadFileAsString(), oldContent);
}
