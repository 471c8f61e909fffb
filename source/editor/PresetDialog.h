// Where the SAVE and LOAD dialogs open.
#pragma once

#include <juce_core/juce_core.h>

namespace PresetDialog
{
    /** The start location handed to the file chooser: the documents folder (the home folder where
        there is none yet), with no file name.

        A platform dialog on Linux offers the last part of the start's path as the name to save
        under, so for saving the folder is written with a trailing separator, which names no file.
        Its open dialog reads that same part to open inside the folder, and the framework's own
        dialog opens a folder as it is, so they get the folder unchanged.
    */
    juce::File startLocation (const juce::File& documentsFolder, bool save, bool platformDialog);
}
