// Preset files: one state blob in a file with the ".vornpreset" extension.
#include "PresetFile.h"

#include "StateBlob.h"

namespace PresetFile
{
    juce::File targetFor (const juce::File& chosen)
    {
        return chosen.withFileExtension (extension);
    }

    bool write (const juce::File& chosen, const juce::MemoryBlock& stateBlob)
    {
        const auto target = targetFor (chosen);

        if (! target.getParentDirectory().isDirectory())
            return false;

        // File::replaceWithData ignores a failed write and would then replace a good file with a
        // short one; every step is checked here before the temporary file takes the name.
        juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);

        {
            juce::FileOutputStream out (temporary.getFile());

            if (! out.openedOk() || ! out.write (stateBlob.getData(), stateBlob.getSize()))
                return false;

            out.flush();

            if (out.getStatus().failed())
                return false;
        }

        // A short write (a full disk, a file size limit) sets no error status on the stream: only
        // the length of what arrived tells.
        if (temporary.getFile().getSize() != (juce::int64) stateBlob.getSize())
            return false;

        return temporary.overwriteTargetFileWithTemporary();
    }

    ReadStatus read (const juce::File& file, juce::MemoryBlock& bytes)
    {
        bytes.reset();

        if (! file.existsAsFile())
            return ReadStatus::unreadable;

        // Larger than any state is read: a file of gigabytes is not loaded to learn that.
        if (file.getSize() > (juce::int64) StateBlob::maxSizeInBytes)
            return ReadStatus::invalid;

        if (! file.loadFileAsData (bytes) || (juce::int64) bytes.getSize() < file.getSize())
            return ReadStatus::unreadable;

        return isStateBlob (bytes.getData(), bytes.getSize()) ? ReadStatus::ok : ReadStatus::invalid;
    }

    bool isStateBlob (const void* data, size_t sizeInBytes)
    {
        return StateBlob::read (data, sizeInBytes) != nullptr;
    }
}
