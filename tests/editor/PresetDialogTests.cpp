// Where SAVE and LOAD open their dialogs: the documents folder, with no file name offered.
#include <editor/PresetDialog.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace
{
    /** A "Documents" folder in a parent folder of this test's own, so that tests running side by
        side never see each other's folder.
    */
    juce::File ownDocumentsFolder()
    {
        return juce::File::getSpecialLocation (juce::File::tempDirectory)
            .getChildFile ("tarsel-dialog-" + juce::Uuid().toString())
            .getChildFile ("Documents");
    }

    /** A folder with an ordinary name, standing in for the documents folder, removed afterwards. */
    struct ScratchFolder
    {
        ScratchFolder() { folder.createDirectory(); }
        ~ScratchFolder() { folder.getParentDirectory().deleteRecursively(); }

        const juce::File folder = ownDocumentsFolder();
    };

    /** Checks what each kind of dialog makes of the start location for saving and for loading. */
    void expectDialogsOpenIn (const juce::File& documentsFolder, const juce::File& expectedFolder)
    {
        const auto expected = expectedFolder.getFullPathName();

        for (const auto save : { true, false })
        {
            SCOPED_TRACE (save ? "saving" : "loading");

            // The framework's own dialog: the folder it lists, and the file that OK would choose at once.
            const auto flags = (save ? juce::FileBrowserComponent::saveMode : juce::FileBrowserComponent::openMode)
                             | juce::FileBrowserComponent::canSelectFiles;
            juce::FileBrowserComponent browser (flags, PresetDialog::startLocation (documentsFolder, save, false), nullptr, nullptr);
            EXPECT_EQ (browser.getRoot().getFullPathName(), expected);
            EXPECT_EQ (browser.getSelectedFile (0).getFullPathName(), expected) << "the name field is empty";

            // A platform dialog on Linux offers the last part of the path as the name to save under
            // and opens the folder the start is (zenity: the working folder it is started in).
            const auto start = PresetDialog::startLocation (documentsFolder, save, true);
            EXPECT_TRUE (start.isDirectory());
            EXPECT_EQ (juce::File (start.getFullPathName()).getFullPathName(), expected);

#if JUCE_LINUX || JUCE_BSD
            if (save)
                EXPECT_EQ (start.getFileName(), juce::String()) << "no file name offered";
            else
                EXPECT_EQ (start.getFullPathName(), expected) << "the open dialog finds its folder by name";
#endif
        }
    }
}

TEST (PresetDialog, OpensInTheDocumentsFolderWithAnEmptyFileName)
{
    ScratchFolder documents;
    ASSERT_TRUE (documents.folder.isDirectory());
    expectDialogsOpenIn (documents.folder, documents.folder);
}

TEST (PresetDialog, WithoutADocumentsFolderOpensInTheHomeFolder)
{
    const auto missing = ownDocumentsFolder();
    ASSERT_FALSE (missing.exists());
    expectDialogsOpenIn (missing, juce::File::getSpecialLocation (juce::File::userHomeDirectory));
}
