// The preset bar behind SAVE and LOAD: the native file dialog and what happens with the chosen file.
#include "Editor.h"
#include "PresetDialog.h"

#include "../processor/PresetFile.h"

juce::File PresetDialog::startLocation (const juce::File& documentsFolder, bool save, bool platformDialog)
{
    // A start that is not a folder would be offered as the file name, and the dialog would open
    // in its parent.
    const auto folder = documentsFolder.isDirectory() ? documentsFolder
                                                      : juce::File::getSpecialLocation (juce::File::userHomeDirectory);

   #if JUCE_LINUX || JUCE_BSD
    if (save && platformDialog)
        return juce::File::createFileWithoutCheckingPath (juce::File::addTrailingSeparator (folder.getFullPathName()));
   #else
    juce::ignoreUnused (save, platformDialog);
   #endif

    return folder;
}

void Editor::fileDialog (bool save)
{
    chooser = std::make_unique<juce::FileChooser> (save ? "Save Tarsel preset" : "Load Tarsel preset",
                                                   PresetDialog::startLocation (juce::File::getSpecialLocation (juce::File::userDocumentsDirectory),
                                                                                save, juce::FileChooser::isPlatformDialogAvailable()),
                                                   PresetFile::pattern, true, false, nullptr);

    const auto browserFlags = save ? juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                  | juce::FileBrowserComponent::warnAboutOverwriting
                            : juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;

    // The dialog may outlive the editor: the completion then finds the pointer empty.
    chooser->launchAsync (browserFlags, [safeThis = juce::Component::SafePointer<Editor> (this), save] (const juce::FileChooser& finished)
    {
        auto* editor = safeThis.getComponent();
        const auto file = finished.getResult();

        if (editor == nullptr || file == juce::File())
            return;

        if (save)
            editor->savePresetFile (file);
        else
            editor->loadPresetFile (file);
    });
}

void Editor::savePresetFile (const juce::File& chosen)
{
    juce::MemoryBlock state;
    processorRef.getStateInformation (state);

    if (! PresetFile::write (chosen, state))
        showWarning ("Save failed", "Could not write the preset file.");
}

void Editor::loadPresetFile (const juce::File& chosen)
{
    juce::MemoryBlock bytes;

    switch (PresetFile::read (chosen, bytes))
    {
        case PresetFile::ReadStatus::unreadable:
            return;

        case PresetFile::ReadStatus::invalid:
            showWarning ("Invalid preset", "Choose a Tarsel Opto preset.");
            return;

        case PresetFile::ReadStatus::ok:
            break;
    }

    processorRef.setStateInformation (bytes.getData(), (int) bytes.getSize());

    // No notification: showing "User preset" must not apply a factory preset.
    presetBox.setSelectedId (0, juce::dontSendNotification);
    presetBox.setText ("User preset", juce::dontSendNotification);
}
