// The editor's SAVE and LOAD: where the native file dialog opens, the dialog, and what happens with
// the chosen file.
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
    chooser->launchAsync (browserFlags, [safeThis = juce::Component::SafePointer<Editor> (this), save] (const juce::FileChooser& finished) {
        auto* editor = safeThis.getComponent();
        const auto file = finished.getResult();

        if (editor == nullptr)
            return;

        // The button that opened the dialog has the keyboard again, as before it.
        editor->keyboard.giveBackTo (save ? editor->saveButton : editor->loadButton);

        if (file == juce::File())
            return;

        if (save)
            editor->savePresetFile (file);
        else
            editor->loadPresetFile (file);
    });

    if (auto* frameworkDialog = dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent()))
        keyboard.awaitFileDialog (*frameworkDialog);
}

void Editor::savePresetFile (const juce::File& chosen)
{
    juce::MemoryBlock state;
    processorRef.getStateInformation (state);

    const auto target = PresetFile::targetFor (chosen);

    // The dialog asked before it returned an existing file; a name that only the forced extension
    // made was never shown, so replacing that file needs a question of its own.
    if (target == chosen || ! target.existsAsFile())
    {
        writePresetFile (chosen, state);
        return;
    }

    askToReplace ("Replace preset?",
                  "\"" + target.getFileName() + "\" already exists. Do you want to replace it?",
                  [safeThis = juce::Component::SafePointer<Editor> (this), chosen, state] (bool replace) {
                      if (replace && safeThis != nullptr)
                          safeThis->writePresetFile (chosen, state);
                  });
}

void Editor::writePresetFile (const juce::File& chosen, const juce::MemoryBlock& stateBlob)
{
    if (! PresetFile::write (chosen, stateBlob))
        showWarning ("Save failed", "Could not write the preset file.");
}

void Editor::showReplaceQuestion (const juce::String& title, const juce::String& message, std::function<void (bool)> answer)
{
    // The editor's own look draws the box and its buttons; the editor owns it, so it never
    // outlives that look, and a closed editor hears no answer.
    replaceQuestion = std::make_unique<juce::AlertWindow> (title, message, juce::MessageBoxIconType::QuestionIcon, this);
    replaceQuestion->setLookAndFeel (&look);
    constexpr int replaceResult = 1, cancelResult = 0;  // what the box returns for each button
    replaceQuestion->addButton ("Replace", replaceResult, juce::KeyPress (juce::KeyPress::returnKey));
    replaceQuestion->addButton ("Cancel", cancelResult, juce::KeyPress (juce::KeyPress::escapeKey));

    for (auto* child : replaceQuestion->getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child))
            keyboard.pressWithSpace (*button);

    auto* question = replaceQuestion.get();
    question->enterModalState (true, juce::ModalCallbackFunction::create ([safeThis = juce::Component::SafePointer<Editor> (this), question, answer = std::move (answer)] (int result) {
                                   if (safeThis == nullptr || safeThis->replaceQuestion.get() != question)
                                       return;

                                   safeThis->replaceQuestion.reset();
                                   safeThis->keyboard.giveBackTo (safeThis->saveButton);
                                   answer (result == replaceResult);
                               }),
                               false);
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

    processorRef.restoreStateAsEdit (bytes.getData(), (int) bytes.getSize());
    showLoadedPreset();
}
