// Where SAVE and LOAD open their dialogs: the documents folder, with no file name offered.
#include <editor/PresetDialog.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace
{
    /** A folder with an ordinary name, standing in for the documents folder, removed afterwards. */
    struct ScratchFolder
    {
        ScratchFolder()     { folder.createDirectory(); }
        ~ScratchFolder()    { folder.deleteRecursively(); }

        const juce::File folder { juce::File::getSpecialLocation (juce::File::tempDirectory)
                                      .getNonexistentChildFile ("Documents", {}) };
    };

    /** The folder the framework's own dialog opens in, and the file it would save to at once. */
    std::pair<juce::String, juce::String> frameworkDialogStart (const juce::File& start)
    {
        juce::FileBrowserComponent browser (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
                                            start, nullptr, nullptr);
        return { browser.getRoot().getFullPathName(), browser.getSelectedFile (0).getFullPathName() };
    }

    /** What a platform dialog on Linux reads from the start: the name it offers (the last part of
        the path) and the folder it opens (the start itself when that is a folder).
    */
    void expectPlatformDialogStart (const juce::File& start, const juce::File& folder)
    {
        EXPECT_EQ (start.getFileName(), juce::String()) << "no file name offered";
        EXPECT_TRUE (start.isDirectory());
        EXPECT_EQ (juce::File (start.getFullPathName()).getFullPathName(), folder.getFullPathName());
    }
}

TEST (PresetDialog, OpensInTheDocumentsFolderWithAnEmptyFileName)
{
    ScratchFolder documents;
    ASSERT_TRUE (documents.folder.isDirectory());

    const auto [root, saveTarget] = frameworkDialogStart (PresetDialog::startLocation (documents.folder, false));
    EXPECT_EQ (root, documents.folder.getFullPathName());
    EXPECT_EQ (saveTarget, documents.folder.getFullPathName()) << "the name field is empty";

   #if JUCE_LINUX || JUCE_BSD
    expectPlatformDialogStart (PresetDialog::startLocation (documents.folder, true), documents.folder);
   #else
    EXPECT_EQ (PresetDialog::startLocation (documents.folder, true).getFullPathName(), documents.folder.getFullPathName());
   #endif
}

TEST (PresetDialog, WithoutADocumentsFolderOpensInTheHomeFolder)
{
    const auto missing = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("Documents", {});
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    ASSERT_FALSE (missing.exists());

    const auto [root, saveTarget] = frameworkDialogStart (PresetDialog::startLocation (missing, false));
    EXPECT_EQ (root, home.getFullPathName());
    EXPECT_EQ (saveTarget, home.getFullPathName()) << "the name field is empty, not \"" << missing.getFileName() << "\"";

   #if JUCE_LINUX || JUCE_BSD
    expectPlatformDialogStart (PresetDialog::startLocation (missing, true), home);
   #endif
}
