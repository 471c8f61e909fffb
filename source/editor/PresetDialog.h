// Where the SAVE and LOAD dialogs open.
#pragma once

#include <juce_core/juce_core.h>

namespace PresetDialog
{
    /** The start location handed to the file chooser: the documents folder (the home folder where
        there is none yet), with no file name. A platform dialog on Linux takes a folder's own name
        as the file name to offer, so there the folder is written with a trailing separator, which
        names no file; the framework's own dialog opens a folder as it is.
    */
    juce::File startLocation (const juce::File& documentsFolder, bool platformDialog);
}
